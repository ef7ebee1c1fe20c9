// Faults of the disk below the store while a new stock-in row is posted
// with its booking and marking: every read, write, sync and lock of that
// operation fails in turn (an I/O error once, a disk that stays full until
// cleared). Each time the user reads the error, the window goes on with the
// row still pending with what the user typed, the store holds the row, the
// booking and the mark together or none of them, and the same Post
// succeeds once the fault is gone. Both with the pages written at the
// commit and with every changed page written at once, so that the steps
// inside the chain meet the faults as well.
#include <QApplication>

#include "platform/ui/dbnavigator.h"
#include "tests/drugstock/fixture.h"
#include "tests/support/fault_steps.h"

namespace {

using dstest::StockTest;
using store::Value;

class IoFaultTest : public StockTest {
protected:
    void SetUp() override {
        faultvfs::install();
        StockTest::SetUp();
    }
    void TearDown() override {
        faultvfs::clear();
        StockTest::TearDown();
    }

    int stores = 0;
    bool spill = false;

    // On a fresh store: a drug with stock, a supplier, and a new stock-in row of 3 at 2.50
    // typed into the window.
    void pendingStockIn() {
        form.reset();
        db.reset();
        dir = tmp.path() + "/crkdata" + std::to_string(++stores);
        store::Database::create(dir, drugstockDecl());
        db = store::Database::open(dir);
        addDrug("A1", {{"Kucun", 10}, {"Rukuzs", 10}, {"Rukuzje", 20.0}, {"Pjrkj", 2.0}});
        addSupplier("S1");
        TFormcrk& f = open();
        if (spill) testsupport::spillEveryPage(f.session->db());
        f.show();
        QApplication::processEvents();
        f.DBGrid3Enter(nullptr);
        f.DBNavigator1->press(ui::NavInsert);
        f.TablerukuRkshuliang->setAsInteger(3);
        f.TablerukuRkdanjia->setAsFloat(2.5);
        messages.clear();
    }
};

TEST_F(IoFaultTest, AStockInPostWithItsBookingIsWhollyStoredOrNotAtAll) {
    for (bool spilling : {false, true}) {
        spill = spilling;
        SCOPED_TRACE(spilling ? "every changed page written at once" : "pages written at the commit");
        const auto cases = testsupport::faultCasesFor([&] { pendingStockIn(); },
                                                      [&] { form->DBNavigator1->press(ui::NavPost); });
        ASSERT_TRUE(messages.empty());
        ASSERT_GT(cases.size(), 4u);
        int refused = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.label);
            pendingStockIn();
            TFormcrk& f = *form;
            const int injectedBefore = faultvfs::injected();
            faultvfs::arm(c.fault);
            f.DBNavigator1->press(ui::NavPost);
            QApplication::processEvents();
            faultvfs::clear();
            ASSERT_EQ(faultvfs::injected(), injectedBefore + 1) << "the step was not reached";

            if (messages.empty()) {
                // SQLite got past the fault on its own: then all of it is stored.
                EXPECT_EQ(figures("A1"), (store::Row{13, 13, Value(), 27.5, Value(), 27.5 / 13, Value()}));
                EXPECT_EQ(count("SELECT count(*) FROM ruku WHERE Rkbz = ?1", {Value(kBooked)}), 1);
                continue;
            }
            ++refused;
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages.front().find("disk I/O error") != std::string::npos ||
                        messages.front().find("disk is full") != std::string::npos)
                << messages.front();
            // None of it stored; the row pending as typed, the drug as it was.
            EXPECT_EQ(count("SELECT count(*) FROM ruku"), 0);
            EXPECT_EQ(figures("A1"), (store::Row{10, 10, Value(), 20.0, Value(), 2.0, Value()}));
            EXPECT_EQ(f.Tableruku->state(), data::State::Insert);
            EXPECT_EQ(f.TablerukuRkshuliang->asInteger(), 3);
            EXPECT_EQ(f.TablerukuRkdanjia->asFloat(), 2.5);
            EXPECT_EQ(f.TablerukuRkbz->asString(), kUnbooked);
            EXPECT_EQ(f.Tablekucun->state(), data::State::Browse);
            EXPECT_EQ(f.TablekucunKucun->asInteger(), 10);
            EXPECT_NO_THROW(db->checkIntegrity());

            // The same action once the disk is well again: booked once.
            messages.clear();
            f.DBNavigator1->press(ui::NavPost);
            EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
            EXPECT_EQ(f.Tableruku->state(), data::State::Browse);
            EXPECT_EQ(figures("A1"), (store::Row{13, 13, Value(), 27.5, Value(), 27.5 / 13, Value()}));
            EXPECT_EQ(count("SELECT count(*) FROM ruku WHERE Rkbz = ?1 AND Rkshuliang = 3 AND Rkdanjia = 2.5",
                            {Value(kBooked)}),
                      1);
            EXPECT_EQ(count("SELECT count(*) FROM ruku"), 1);
            EXPECT_NO_THROW(db->checkIntegrity());
        }
        EXPECT_GT(refused, 0);
        RecordProperty(spilling ? "faults while spilling" : "faults", static_cast<int>(cases.size()));
        RecordProperty(spilling ? "refused while spilling" : "refused", refused);
    }
}

}  // namespace
