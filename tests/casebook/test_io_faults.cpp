// Faults of the disk below the store while a visit is written with its
// follow-up carry-over: every read, write, sync and lock of that operation
// fails in turn (an I/O error once, a disk that stays full until cleared).
// Each time the user reads the error, the window goes on with the visit
// still pending with what the user typed, the store holds the visit and the
// carried date together or neither, and the same Post succeeds once the
// fault is gone. Both with the pages written at the commit and with every
// changed page written at once, so that the steps inside the chain meet the
// faults as well.
#include <QApplication>

#include "casebook/Unitbinglidj.h"
#include "platform/data/field.h"
#include "platform/ui/dbnavigator.h"
#include "tests/casebook/fixture.h"
#include "tests/support/fault_steps.h"

namespace casebook_test {
namespace {

class IoFaultTest : public CasebookTest {
protected:
    void SetUp() override {
        faultvfs::install();
        CasebookTest::SetUp();
    }
    void TearDown() override {
        faultvfs::clear();
        CasebookTest::TearDown();
    }

    const int patientDate = day(2007, 7, 25);
    const int visitDate = day(2007, 8, 1);
    int patient = 0;
    bool spill = false;

    // A patient with a follow-up date, and a new visit typed with a later one.
    TFormQorvanbldjxt& pendingVisit() {
        freshStore();
        patient = addPatient({{"Xm", store::Value("王五")}, {"Fzyysj", store::Value(patientDate)}});
        TFormQorvanbldjxt& w = openMain();
        if (spill) testsupport::spillEveryPage(w.session->db());
        w.DBNavigatorBingli->press(ui::NavInsert);
        w.TableBingliZhsu->setAsString("腹痛");
        w.TableBingliFzyysj->setAsDate(visitDate);
        messages.clear();
        return w;
    }
};

TEST_F(IoFaultTest, AVisitWriteWithItsCarryOverIsWhollyStoredOrNotAtAll) {
    for (bool spilling : {false, true}) {
        spill = spilling;
        SCOPED_TRACE(spilling ? "every changed page written at once" : "pages written at the commit");
        const auto cases = testsupport::faultCasesFor([&] { pendingVisit(); },
                                                      [&] { window->DBNavigatorBingli->press(ui::NavPost); });
        ASSERT_TRUE(messages.empty());
        ASSERT_GT(cases.size(), 4u);
        int failures = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.label);
            TFormQorvanbldjxt& w = pendingVisit();
            const int injectedBefore = faultvfs::injected();
            faultvfs::arm(c.fault);
            w.DBNavigatorBingli->press(ui::NavPost);
            QApplication::processEvents();
            faultvfs::clear();
            ASSERT_EQ(faultvfs::injected(), injectedBefore + 1) << "the step was not reached";

            const std::vector<std::int64_t> visits = visitIdsOf(patient);
            if (messages.empty()) {
                // SQLite got past the fault on its own (a step after the
                // commit): then all of it is stored.
                EXPECT_EQ(visits.size(), 1u);
                EXPECT_EQ(patientValue(patient, "Fzyysj"), store::Value(visitDate));
                continue;
            }
            ++failures;
            ASSERT_EQ(messages.size(), 1u);
            const std::string text = messages.front().text.toStdString();
            EXPECT_TRUE(text.find("disk I/O error") != std::string::npos ||
                        text.find("disk is full") != std::string::npos)
                << text;
            // Nothing of it stored; the visit still pending as typed.
            EXPECT_TRUE(visits.empty());
            EXPECT_EQ(patientValue(patient, "Fzyysj"), store::Value(patientDate));
            EXPECT_EQ(w.TableBingli->state(), data::State::Insert);
            EXPECT_EQ(w.TableBingliZhsu->asString(), "腹痛");
            EXPECT_EQ(w.TableBingliFzyysj->asDate(), visitDate);
            EXPECT_NO_THROW(db().checkIntegrity());

            // The same action once the disk is well again.
            messages.clear();
            w.DBNavigatorBingli->press(ui::NavPost);
            EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front().text.toStdString());
            EXPECT_EQ(w.TableBingli->state(), data::State::Browse);
            const std::vector<std::int64_t> after = visitIdsOf(patient);
            ASSERT_EQ(after.size(), 1u);
            EXPECT_EQ(visitValue(static_cast<int>(after.front()), "Zhsu"), store::Value("腹痛"));
            EXPECT_EQ(visitValue(static_cast<int>(after.front()), "Lzrq"), store::Value(today()));
            EXPECT_EQ(patientValue(patient, "Fzyysj"), store::Value(visitDate));
            EXPECT_NO_THROW(db().checkIntegrity());
        }
        // Most steps of the write are refusals the user sees.
        EXPECT_GT(failures, 0);
        RecordProperty(spilling ? "faults while spilling" : "faults", static_cast<int>(cases.size()));
        RecordProperty(spilling ? "refused while spilling" : "refused", failures);
    }
}

}  // namespace
}  // namespace casebook_test
