// Two copies of the records program on one store, each with its own
// connection: the follow-up carry-over compares with the patient's date as
// stored when the visit is written, so the date never moves back.
#include <memory>
#include <optional>

#include "casebook/Unitbinglidj.h"
#include "tests/casebook/fixture.h"

namespace casebook_test {
namespace {

class TwoCopiesTest : public CasebookTest {
protected:
    void TearDown() override {
        other.reset();
        CasebookTest::TearDown();
    }
    TFormQorvanbldjxt& openOther() {
        other = createCasebookWindows(dir());
        if (!other) throw std::runtime_error("the second window could not be built");
        return *other;
    }
    static void writeVisit(TFormQorvanbldjxt& w, int followUp) {
        w.TableBingli->insert();
        w.TableBingliFzyysj->setAsDate(followUp);
        w.TableBingli->post();
    }
    std::unique_ptr<TFormQorvanbldjxt> other;
};

// Copy A carries 2027-03-01 to the patient; copy B, open since before, then
// writes a visit with another follow-up date.
TEST_F(TwoCopiesTest, CarryOverComparesWithTheStoredPatientDate) {
    const int carried = day(2027, 3, 1);
    const struct {
        const char* name;
        int visit;
        int expected;
        int patientWrites;
    } cases[] = {
        {"earlier", day(2027, 2, 1), carried, 0},
        {"equal", carried, carried, 0},
        {"later", day(2027, 4, 1), day(2027, 4, 1), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        other.reset();
        window.reset();
        freshStore();
        const int p = addPatient({{"Xm", "病人甲"}});
        auto& a = openMain(false);
        auto& b = openOther();
        int writes = 0;
        b.Tablebingren->afterPost = [&](data::Dataset&) { ++writes; };

        writeVisit(a, carried);
        ASSERT_EQ(patientValue(p, "Fzyysj"), store::Value(carried));
        writeVisit(b, c.visit);
        EXPECT_EQ(patientValue(p, "Fzyysj"), store::Value(c.expected));
        EXPECT_EQ(writes, c.patientWrites);
        EXPECT_EQ(b.Tablebingren->state(), data::State::Browse);
        EXPECT_EQ(b.TablebingrenFzyysj->asDate(), c.expected);  // B shows what is stored
        EXPECT_EQ(visitIdsOf(p).size(), 2u);
    }
}

// Copy B's user is changing the patient's telephone when B writes a visit:
// the carry-over still compares with the stored date, and the telephone is
// written later without touching the follow-up date.
TEST_F(TwoCopiesTest, CarryOverBesideAPendingPatientEditOfAnotherField) {
    const int p = addPatient({{"Xm", "病人乙"}, {"Lxdh", "111"}});
    auto& a = openMain(false);
    auto& b = openOther();
    b.Tablebingren->edit();
    b.TablebingrenLxdh->setAsString("222");
    writeVisit(a, day(2027, 3, 1));

    writeVisit(b, day(2027, 2, 1));
    EXPECT_EQ(b.Tablebingren->state(), data::State::Edit);
    EXPECT_EQ(b.TablebingrenLxdh->asString(), "222");
    EXPECT_EQ(patientValue(p, "Fzyysj"), store::Value(day(2027, 3, 1)));
    b.Tablebingren->post();
    EXPECT_EQ(patientValue(p, "Lxdh"), store::Value("222"));
    EXPECT_EQ(patientValue(p, "Fzyysj"), store::Value(day(2027, 3, 1)));

    // A later date carried beside the pending edit is written with it.
    b.Tablebingren->edit();
    b.TablebingrenLxdh->setAsString("333");
    writeVisit(a, day(2027, 4, 1));
    writeVisit(b, day(2027, 5, 1));
    EXPECT_EQ(b.Tablebingren->state(), data::State::Browse);
    EXPECT_EQ(patientValue(p, "Lxdh"), store::Value("333"));
    EXPECT_EQ(patientValue(p, "Fzyysj"), store::Value(day(2027, 5, 1)));
}

// A follow-up date the user typed into the patient row is the user's own
// change: it is still checked against what the user saw, and a refusal keeps it.
TEST_F(TwoCopiesTest, AFollowUpDateTheUserTypedIsCheckedAgainstWhatTheUserSaw) {
    const int p = addPatient({{"Xm", "病人丙"}});
    auto& a = openMain(false);
    auto& b = openOther();
    b.Tablebingren->edit();
    b.TablebingrenFzyysj->setAsDate(day(2027, 2, 15));
    writeVisit(a, day(2027, 3, 1));
    try {
        b.Tablebingren->post();
        ADD_FAILURE() << "the other copy's carried date was overwritten";
    } catch (const store::ConflictError& e) {
        EXPECT_EQ(std::string(e.what()), store::kConflictMessage);
    }
    EXPECT_EQ(b.Tablebingren->state(), data::State::Edit);
    EXPECT_EQ(b.TablebingrenFzyysj->asDate(), day(2027, 2, 15));
    EXPECT_EQ(patientValue(p, "Fzyysj"), store::Value(day(2027, 3, 1)));
}

}  // namespace
}  // namespace casebook_test
