// The stock window at work on a server store: the program's connection
// ended by the server in the middle of a stock-in post with its booking,
// and a login that may only read the store.
#include <QApplication>
#include <QCursor>
#include <QLabel>

#include "platform/ui/dbnavigator.h"
#include "platform/ui/store_status.h"
#include "tests/drugstock/fixture.h"
#include "tests/support/server_logins.h"
#include "tests/support/server_store.h"
#include "tests/support/server_write_lock.h"

namespace {

using dstest::StockTest;
using store::Value;

class ServerStoreTest : public StockTest {
protected:
    // A drug with stock, a supplier, the window, and a new stock-in row of 3
    // at 2.50 typed into it.
    TFormcrk& pendingStockIn(const std::string& on) {
        TFormcrk& f = *(form = std::make_unique<TFormcrk>(on));
        f.show();
        QApplication::processEvents();
        f.DBGrid3Enter(nullptr);
        f.DBNavigator1->press(ui::NavInsert);
        f.TablerukuRkshuliang->setAsInteger(3);
        f.TablerukuRkdanjia->setAsFloat(2.5);
        return f;
    }
    void seed() {
        addDrug("A1", {{"Kucun", 10}, {"Rukuzs", 10}, {"Rukuzje", 20.0}, {"Pjrkj", 2.0}});
        addSupplier("S1");
    }
    const store::Row before{10, 10, Value(), 20.0, Value(), 2.0, Value()};
    const store::Row booked{13, 13, Value(), 27.5, Value(), 27.5 / 13, Value()};
};

// The server ends the window's connection (as a restart of the server or a
// broken network ends it) while a stock-in row and its booking are written:
// the user reads what happened, nothing of the post is stored, the row is
// still pending as typed and the drug as it was; posting again connects
// anew and books the row exactly once. Ended before the post's first write,
// the post connects anew by itself.
TEST_F(ServerStoreTest, AConnectionLostInTheMiddleOfABookingIsToldAndTheNextPostBooksOnce) {
    if (!testsupport::onServer()) GTEST_SKIP() << "server store only: SQLite has no connection to lose";
    const struct {
        const char* name;
        std::unique_ptr<data::Table> TFormcrk::*table;  // the table whose post meets the lost connection
        bool told;
    } cases[] = {
        {"before the stock-in row's write", &TFormcrk::Tableruku, false},
        {"at the drug's booking, after the row's write", &TFormcrk::Tablekucun, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.reset();
        db->query("DELETE FROM ruku", {});
        db->query("DELETE FROM kucun", {});
        db->query("DELETE FROM gongyingshang", {});
        seed();
        TFormcrk& f = pendingStockIn(dir);
        const std::int64_t backend = f.session->db().query("SELECT pg_backend_pid()", {}).rows.at(0).at(0).asInt();
        bool armed = true;
        data::Table& table = *(f.*c.table);
        const auto rule = table.beforePost;
        table.beforePost = [&](data::Dataset& ds) {
            if (armed) {
                armed = false;
                testsupport::serverExec(dir, "SELECT pg_terminate_backend(" + std::to_string(backend) + ", 10000)");
            }
            if (rule) rule(ds);
        };
        messages.clear();

        f.DBNavigator1->press(ui::NavPost);
        EXPECT_FALSE(armed) << "the post did not reach the table";
        if (!c.told) {
            EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].rfind("The connection to the database server was lost: ", 0), 0u) << messages[0];
            EXPECT_EQ(count("SELECT count(*) FROM ruku"), 0);
            EXPECT_EQ(figures("A1"), before);
            EXPECT_EQ(f.Tableruku->state(), data::State::Insert);
            EXPECT_EQ(f.TablerukuRkshuliang->asInteger(), 3);
            EXPECT_EQ(f.TablerukuRkdanjia->asFloat(), 2.5);
            EXPECT_EQ(f.TablerukuRkbz->asString(), kUnbooked);
            EXPECT_EQ(f.Tablekucun->state(), data::State::Browse);
            EXPECT_EQ(f.TablekucunKucun->asInteger(), 10);

            messages.clear();
            f.DBNavigator1->press(ui::NavPost);
            EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
        }
        EXPECT_EQ(f.Tableruku->state(), data::State::Browse);
        EXPECT_EQ(figures("A1"), booked);
        EXPECT_EQ(count("SELECT count(*) FROM ruku"), 1);
        EXPECT_EQ(count("SELECT count(*) FROM ruku WHERE Rkbz = ?1 AND Rkshuliang = 3", {Value(kBooked)}), 1);
        EXPECT_EQ(f.TablekucunKucun->asInteger(), 13);
    }
}

// Another copy holds the store's write lock past the wait: the post shows
// the busy cursor and the wait line while it waits, then the locked
// message, with the row still pending and nothing stored or booked; once
// the other copy is done, posting again books the row once.
TEST_F(ServerStoreTest, AWriteLockHeldPastTheWaitShowsTheWaitAndEndsWithTheLockedMessage) {
    if (!testsupport::onServer()) GTEST_SKIP() << "server store only";
    seed();
    TFormcrk& f = pendingStockIn(dir);
    // Long enough for the line, short for a test.
    f.session->db().setBusyTimeout(2 * ui::kStoreWaitStatusAfterMs);
    const auto shown = f.session->db().lockWaitObserver();
    ASSERT_TRUE(shown);
    bool busyCursor = false;
    QString line;
    f.session->db().setLockWaitObserver([&](const store::Database::LockWait& wait) {
        shown(wait);
        if (wait.over) return;
        const QCursor* cursor = QApplication::overrideCursor();
        busyCursor = busyCursor || (cursor && cursor->shape() == Qt::WaitCursor);
        if (auto* l = f.findChild<QLabel*>(ui::kStoreWaitStatusName); l && l->isVisible()) line = l->text();
    });
    testsupport::HeldWriteLock otherCopy(dir);
    messages.clear();

    f.DBNavigator1->press(ui::NavPost);
    EXPECT_TRUE(busyCursor);
    EXPECT_TRUE(line.contains("locked by another program")) << line.toStdString();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The store is locked by another program; try again.");
    EXPECT_EQ(f.Tableruku->state(), data::State::Insert);
    EXPECT_EQ(f.TablerukuRkshuliang->asInteger(), 3);
    EXPECT_EQ(f.Tablekucun->state(), data::State::Browse);
    EXPECT_EQ(count("SELECT count(*) FROM ruku"), 0);
    EXPECT_EQ(figures("A1"), before);

    otherCopy.letGo();
    messages.clear();
    f.DBNavigator1->press(ui::NavPost);
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(f.Tableruku->state(), data::State::Browse);
    EXPECT_EQ(count("SELECT count(*) FROM ruku WHERE Rkbz = ?1", {Value(kBooked)}), 1);
    EXPECT_EQ(figures("A1"), booked);
}

// A server login with reading rights alone: the window opens on the rows,
// says once that nothing can be saved, and a stock-in post says so again,
// keeping the row as typed; nothing is stored or booked.
TEST_F(ServerStoreTest, ALoginThatMayOnlyReadIsToldOnceAndAStockInPostSaysSo) {
    if (!testsupport::onServer()) GTEST_SKIP() << "server store only: logins are the server's";
    seed();
    testsupport::ServerLogin reader(dir, testsupport::ServerLogin::Kind::ReadOnly);
    dstest::TempDir other;
    const std::string readerDir = other.sub("crkdata");
    testsupport::writeConnectionFile(readerDir, reader.conninfo());
    const std::string told = store::readOnlyMessage(readerDir);

    TFormcrk& f = pendingStockIn(readerDir);
    ASSERT_EQ(messages.size(), 1u) << "said once at start";
    EXPECT_EQ(messages[0], told);
    EXPECT_EQ(f.TablekucunBianma->asString(), "A1");

    f.DBNavigator1->press(ui::NavPost);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], told);
    EXPECT_EQ(f.Tableruku->state(), data::State::Insert);
    EXPECT_EQ(f.TablerukuRkshuliang->asInteger(), 3);
    f.Tableruku->cancel();
    form.reset();
    EXPECT_EQ(count("SELECT count(*) FROM ruku"), 0);
    EXPECT_EQ(figures("A1"), before);
}

}  // namespace
