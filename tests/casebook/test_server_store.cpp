// The records window at work on a server store: the program's connection
// ended by the server in the middle of a post, and a login that may only
// read the store.
#include <QApplication>
#include <QTest>
#include <QToolButton>

#include "casebook/Unitbinglidj.h"
#include "casebook/casebook_tables.h"
#include "platform/data/field.h"
#include "platform/ui/dbnavigator.h"
#include "tests/casebook/fixture.h"
#include "tests/support/server_logins.h"
#include "tests/support/server_store.h"

namespace casebook_test {
namespace {

using ServerStoreTest = CasebookTest;

// The server ends the window's connection (as a restart of the server or a
// broken network ends it) while a new visit and its follow-up carry-over
// are written: the user reads what happened, nothing of the post is stored,
// the visit is still pending as typed, the patient as before; posting again
// connects anew and stores the visit and the carried date once. Ended
// before the post's first write, the post connects anew by itself.
TEST_F(ServerStoreTest, AConnectionLostInTheMiddleOfAPostIsToldAndTheNextPostConnectsAgain) {
    if (!testsupport::onServer()) GTEST_SKIP() << "server store only: SQLite has no connection to lose";
    const int patientDate = day(2007, 7, 25);
    const int visitDate = day(2007, 8, 1);
    const struct {
        const char* name;
        std::unique_ptr<data::Table> TFormQorvanbldjxt::*table;  // the table whose post meets the lost connection
        bool told;
    } cases[] = {
        {"before the visit's write", &TFormQorvanbldjxt::TableBingli, false},
        {"at the carry-over to the patient, after the visit's write", &TFormQorvanbldjxt::Tablebingren, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        const int patient = addPatient({{"Xm", store::Value("王五")}, {"Fzyysj", store::Value(patientDate)}});
        TFormQorvanbldjxt& w = openMain();
        const std::int64_t backend = w.session->db().query("SELECT pg_backend_pid()", {}).rows.at(0).at(0).asInt();
        bool armed = true;
        data::Table& table = *(w.*c.table);
        const auto rule = table.beforePost;
        table.beforePost = [&](data::Dataset& ds) {
            if (armed) {
                armed = false;
                testsupport::serverExec(dir(), "SELECT pg_terminate_backend(" + std::to_string(backend) + ", 10000)");
            }
            if (rule) rule(ds);
        };
        QTest::mouseClick(w.DBNavigatorBingli->button(ui::NavInsert), Qt::LeftButton);
        w.TableBingliZhsu->setAsString("腹痛");
        w.TableBingliFzyysj->setAsDate(visitDate);
        messages.clear();

        QTest::mouseClick(w.DBNavigatorBingli->button(ui::NavPost), Qt::LeftButton);
        EXPECT_FALSE(armed) << "the post did not reach the table";
        if (!c.told) {
            EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0].text.toStdString());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].caption, QString::fromUtf8(kCasebookTitle));
            EXPECT_TRUE(messages[0].text.startsWith("The connection to the database server was lost: "))
                << messages[0].text.toStdString();
            EXPECT_EQ(w.TableBingli->state(), data::State::Insert);
            EXPECT_EQ(w.TableBingliZhsu->asString(), "腹痛");
            EXPECT_EQ(w.TableBingliFzyysj->asDate(), visitDate);
            EXPECT_EQ(w.Tablebingren->state(), data::State::Browse);
            EXPECT_EQ(w.TablebingrenFzyysj->asDate(), patientDate);
            EXPECT_TRUE(visitIdsOf(patient).empty());
            EXPECT_EQ(patientValue(patient, "Fzyysj"), store::Value(patientDate));

            messages.clear();
            QTest::mouseClick(w.DBNavigatorBingli->button(ui::NavPost), Qt::LeftButton);
            EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0].text.toStdString());
        }
        EXPECT_EQ(w.TableBingli->state(), data::State::Browse);
        const std::vector<std::int64_t> visits = visitIdsOf(patient);
        ASSERT_EQ(visits.size(), 1u);
        EXPECT_EQ(visitValue(static_cast<int>(visits[0]), "Zhsu"), store::Value("腹痛"));
        EXPECT_EQ(patientValue(patient, "Fzyysj"), store::Value(visitDate));
        EXPECT_EQ(w.TablebingrenFzyysj->asDate(), visitDate);
        window.reset();
    }
}

// A server login with reading rights alone: the window opens on the rows,
// says once that nothing can be saved, and every post says so again,
// keeping what the user typed; the store is unchanged.
TEST_F(ServerStoreTest, ALoginThatMayOnlyReadIsToldOnceAndEveryPostSaysSo) {
    if (!testsupport::onServer()) GTEST_SKIP() << "server store only: logins are the server's";
    const int p = addPatient({{"Xm", "甲"}});
    testsupport::ServerLogin reader(dir(), testsupport::ServerLogin::Kind::ReadOnly);
    testsupport::TempDir tmp;
    const std::string readerDir = tmp.sub("binglitw");
    testsupport::writeConnectionFile(readerDir, reader.conninfo());
    const QString told = QString::fromStdString(store::readOnlyMessage(readerDir));
    EXPECT_TRUE(told.contains(QString::fromStdString(readerDir + "/server.conf"))) << told.toStdString();
    EXPECT_FALSE(told.contains("data.sqlite3")) << told.toStdString();

    window = createCasebookWindows(readerDir);
    ASSERT_NE(window, nullptr);
    TFormQorvanbldjxt& w = *window;
    w.show();
    ASSERT_NO_FATAL_FAILURE(expectReadOnlyToldAtStartAndAtPost(w, told));
    w.Tablebingren->cancel();

    QTest::mouseClick(w.DBNavigatorBingli->button(ui::NavInsert), Qt::LeftButton);
    w.TableBingliZhsu->setAsString("腹痛");
    QTest::mouseClick(w.DBNavigatorBingli->button(ui::NavPost), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].text, told);
    EXPECT_EQ(w.TableBingli->state(), data::State::Insert);
    EXPECT_EQ(w.TableBingliZhsu->asString(), "腹痛");
    w.TableBingli->cancel();
    window.reset();

    EXPECT_EQ(patientValue(p, "Xm"), store::Value("甲"));
    EXPECT_TRUE(visitIdsOf(p).empty());
}

}  // namespace
}  // namespace casebook_test
