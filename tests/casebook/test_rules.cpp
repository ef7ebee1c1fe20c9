// The record rules of the main window: dates of new patients and visits, the
// note templates, the follow-up proposals and the follow-up carry-over, with
// the store checked after each action.
#include <optional>
#include <string>

#include "casebook/Unitbinglidj.h"
#include "platform/ui/dbgrid.h"
#include "tests/casebook/fixture.h"

namespace casebook_test {
namespace {

ui::Column columnFor(const char* field) {
    ui::Column c;
    c.field = QString::fromUtf8(field);
    return c;
}

store::Value dateValue(std::optional<int> d) { return d ? store::Value(*d) : store::Value(); }

// Counts the patient table's edits and writes, which the program leaves unhandled.
struct PatientWrites {
    int edits = 0;
    int posts = 0;
    explicit PatientWrites(TFormQorvanbldjxt& w) {
        w.Tablebingren->beforeEdit = [this](data::Dataset&) { ++edits; };
        w.Tablebingren->afterPost = [this](data::Dataset&) { ++posts; };
    }
};

using RulesTest = CasebookTest;

TEST_F(RulesTest, NewPatientStartsWithTodayAsFirstVisit) {
    auto& w = openMain(false);
    w.Tablebingren->insert();
    EXPECT_EQ(w.TablebingrenCzrq->asDate(), today());
    EXPECT_TRUE(w.TablebingrenId->isNull());
    w.TablebingrenXm->setAsString("张三");
    w.Tablebingren->post();
    const int id = w.TablebingrenId->asInteger();
    EXPECT_GT(id, 0);
    EXPECT_EQ(patientValue(id, "Czrq"), store::Value(today()));
    EXPECT_EQ(patientValue(id, "Xm"), store::Value("张三"));
    // Once written it has its number, and its visits link to it.
    w.TableBingli->insert();
    EXPECT_EQ(w.TableBingliBrid->asInteger(), id);
}

TEST_F(RulesTest, NewVisitHasItsPatientThenTheFiveTemplates) {
    for (int i = 1; i <= 12; ++i) addPatient({{"Xm", store::Value("病人" + std::to_string(i))}});
    auto& w = openMain(false);
    ASSERT_TRUE(w.Tablebingren->locate("Id", store::Value(12)));

    // What the rule finds when it starts: the patient link has filled Brid,
    // nothing else is set yet.
    std::optional<int> bridBeforeRule;
    bool notesEmptyBeforeRule = false;
    auto rule = w.TableBingli->afterInsert;
    w.TableBingli->afterInsert = [&](data::Dataset& ds) {
        bridBeforeRule = w.TableBingliBrid->asInteger();
        notesEmptyBeforeRule = w.TableBingliXbs->isNull() && w.TableBingliChufang->isNull();
        rule(ds);
    };
    w.TableBingli->insert();
    EXPECT_EQ(bridBeforeRule, 12);
    EXPECT_TRUE(notesEmptyBeforeRule);

    const struct {
        data::Field* field;
        const char* bytes;
    } templates[] = {
        {w.TableBingliXbs, "\xe7\x8e\xb0\xe7\x97\x85\xe5\x8f\xb2\xef\xbc\x9a"},              // 现病史：
        {w.TableBingliJcsj, "\xe8\xaf\x8a\xe6\x96\xad\xe6\x83\x85\xe5\x86\xb5\xef\xbc\x9a"},  // 诊断情况：
        {w.TableBingliZhengduan, "\xe8\xaf\x8a\xe6\x96\xad\xe7\xbb\x93\xe6\x9e\x9c\xef\xbc\x9a"},  // 诊断结果：
        {w.TableBingliZhiliao, "\xe6\xb2\xbb\xe7\x96\x97\xe6\x96\xb9\xe6\xa1\x88\xef\xbc\x9a"},    // 治疗方案：
        {w.TableBingliChufang, "\xe5\xa4\x84\xe6\x96\xb9\xef\xbc\x9a"},                            // 处方：
    };
    for (const auto& t : templates) EXPECT_EQ(t.field->asString(), t.bytes) << t.field->name();
    EXPECT_TRUE(w.TableBingliLzrq->isNull());
    EXPECT_TRUE(w.TableBingliFzyysj->isNull());
    EXPECT_EQ(w.TableBingli->state(), data::State::Insert);

    w.TableBingli->post();
    const int visit = w.TableBingliId->asInteger();
    EXPECT_EQ(visitValue(visit, "Brid"), store::Value(12));
    EXPECT_EQ(visitValue(visit, "Lzrq"), store::Value(today()));
    for (const auto& t : templates)
        EXPECT_EQ(visitValue(visit, t.field->name()), store::Value(t.bytes)) << t.field->name();
}

TEST_F(RulesTest, VisitDateOnWritingFillsOnlyAnEmptyDate) {
    const int p = addPatient({{"Xm", "李四"}});
    const int typed = addVisit(p, {{"Lzrq", day(2007, 7, 1)}});
    const int empty = addVisit(p);
    auto& w = openMain(false);
    const struct {
        int visit;
        int expected;
    } cases[] = {{typed, day(2007, 7, 1)}, {empty, today()}};
    for (const auto& c : cases) {
        ASSERT_TRUE(w.TableBingli->locate("Id", store::Value(c.visit)));
        w.TableBingli->edit();
        w.TableBingliZhsu->setAsString("头痛");
        w.TableBingli->post();
        EXPECT_EQ(visitValue(c.visit, "Lzrq"), store::Value(c.expected)) << "visit " << c.visit;
    }
}

TEST_F(RulesTest, CarryOverMovesThePatientDateOnlyForward) {
    const struct {
        const char* name;
        std::optional<int> patient, visit;
        std::optional<int> expected;
        int writes;
    } cases[] = {
        {"empty patient date", std::nullopt, day(2007, 8, 1), day(2007, 8, 1), 1},
        {"later visit date", day(2007, 7, 25), day(2007, 8, 1), day(2007, 8, 1), 1},
        {"equal dates", day(2007, 8, 1), day(2007, 8, 1), day(2007, 8, 1), 0},
        {"earlier visit date", day(2007, 8, 1), day(2007, 7, 25), day(2007, 8, 1), 0},
        {"empty visit date", day(2007, 8, 1), std::nullopt, day(2007, 8, 1), 0},
        {"both empty", std::nullopt, std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        const int p = addPatient({{"Xm", "王五"}, {"Fzyysj", dateValue(c.patient)}});
        auto& w = openMain(false);
        ASSERT_TRUE(w.Tablebingren->locate("Id", store::Value(p)));
        PatientWrites writes(w);
        w.TableBingli->insert();
        if (c.visit) w.TableBingliFzyysj->setAsDate(*c.visit);
        w.TableBingli->post();
        EXPECT_EQ(patientValue(p, "Fzyysj"), dateValue(c.expected));
        EXPECT_EQ(writes.posts, c.writes);
        EXPECT_EQ(writes.edits, c.writes);
        EXPECT_EQ(w.Tablebingren->state(), data::State::Browse);
    }
}

TEST_F(RulesTest, VisitWrittenTwiceCarriesOnce) {
    const int p = addPatient({{"Xm", "赵六"}, {"Sfylxfz", "是"}, {"Dfhf", "按时复诊"}});
    auto& w = openMain(false);
    PatientWrites writes(w);
    w.TableBingli->insert();
    w.TableBingliFzyysj->setAsDate(day(2007, 8, 1));
    w.TableBingli->post();
    w.TableBingli->edit();
    w.TableBingliZhsu->setAsString("复查");
    w.TableBingli->post();
    EXPECT_EQ(writes.posts, 1);
    EXPECT_EQ(patientValue(p, "Fzyysj"), store::Value(day(2007, 8, 1)));
    // Only the date is carried.
    EXPECT_EQ(patientValue(p, "Sfylxfz"), store::Value("是"));
    EXPECT_EQ(patientValue(p, "Dfhf"), store::Value("按时复诊"));
    // The visit table stays on the visit just written.
    EXPECT_EQ(w.TableBingliZhsu->asString(), "复查");
}

TEST_F(RulesTest, CarryOverWritesPendingPatientChangesWithTheDate) {
    const int p = addPatient({{"Xm", "孙七"}, {"Lxdh", "111"}});
    auto& w = openMain(false);
    PatientWrites writes(w);
    w.Tablebingren->edit();
    w.TablebingrenLxdh->setAsString("13900000000");
    w.TableBingli->insert();
    w.TableBingliFzyysj->setAsDate(day(2007, 8, 1));
    w.TableBingli->post();
    EXPECT_EQ(writes.posts, 1);
    EXPECT_EQ(w.Tablebingren->state(), data::State::Browse);
    EXPECT_EQ(patientValue(p, "Lxdh"), store::Value("13900000000"));
    EXPECT_EQ(patientValue(p, "Fzyysj"), store::Value(day(2007, 8, 1)));
}

TEST_F(RulesTest, PatientWrittenWithAVisitPendingIsOneRowWithBoth) {
    const int p = addPatient({{"Xm", "周八"}});
    auto& w = openMain(false);
    w.TableBingli->insert();
    w.TableBingliFzyysj->setAsDate(day(2007, 8, 3));
    w.Tablebingren->edit();  // the pending visit is written first, carrying its date
    w.TablebingrenXm->setAsString("周八八");
    w.Tablebingren->post();
    EXPECT_EQ(patientCount(), 1);
    EXPECT_EQ(patientValue(p, "Xm"), store::Value("周八八"));
    EXPECT_EQ(patientValue(p, "Fzyysj"), store::Value(day(2007, 8, 3)));
    EXPECT_EQ(visitIdsOf(p).size(), 1u);
}

TEST_F(RulesTest, SelectingAnotherPatientWritesThePendingVisitUnderItsOwnPatient) {
    const int first = addPatient({{"Xm", "甲"}});
    const int second = addPatient({{"Xm", "乙"}});
    addVisit(second, {{"Zhsu", "乙的病历"}});
    auto& w = openMain(false);
    w.TableBingli->insert();
    w.TableBingliFzyysj->setAsDate(day(2007, 8, 1));
    w.Tablebingren->next();

    const auto visits = visitIdsOf(first);
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visitValue(static_cast<int>(visits[0]), "Lzrq"), store::Value(today()));
    EXPECT_EQ(patientValue(first, "Fzyysj"), store::Value(day(2007, 8, 1)));
    EXPECT_EQ(w.TablebingrenId->asInteger(), second);
    EXPECT_EQ(w.TableBingli->recordCount(), 1);
    EXPECT_EQ(w.TableBingliZhsu->asString(), "乙的病历");
}

TEST_F(RulesTest, UnchangedVisitIsDroppedWhenAnotherPatientIsSelected) {
    const int first = addPatient({{"Xm", "甲"}});
    const int visit = addVisit(first, {{"Zhsu", "原样"}});
    addPatient({{"Xm", "乙"}});
    auto& w = openMain(false);
    PatientWrites writes(w);
    w.TableBingli->edit();
    w.Tablebingren->next();
    EXPECT_EQ(w.TableBingli->state(), data::State::Browse);
    EXPECT_TRUE(visitValue(visit, "Lzrq").isNull());  // not written: no visit date set
    EXPECT_EQ(writes.posts, 0);
}

TEST_F(RulesTest, WritingOrRefreshingThePatientKeepsTheCurrentVisit) {
    const int p = addPatient({{"Xm", "甲"}});
    addVisit(p, {{"Zhsu", "第一次"}});
    const int second = addVisit(p, {{"Zhsu", "第二次"}});
    auto& w = openMain(false);
    ASSERT_TRUE(w.TableBingli->locate("Id", store::Value(second)));
    w.Tablebingren->edit();
    w.TablebingrenLxdh->setAsString("123");
    w.Tablebingren->post();
    EXPECT_EQ(w.TableBingliId->asInteger(), second);
    w.Tablebingren->refresh();
    EXPECT_EQ(w.TableBingliId->asInteger(), second);
}

TEST_F(RulesTest, CarryOverWithoutAnyPatientCreatesNoPatient) {
    auto& w = openMain(false);
    w.TableBingli->insert();
    w.TableBingliFzyysj->setAsDate(day(2007, 8, 1));
    w.TableBingli->post();
    EXPECT_EQ(visitCount(), 1);
    EXPECT_EQ(patientCount(), 0);
    EXPECT_EQ(w.Tablebingren->state(), data::State::Browse);
}

TEST_F(RulesTest, PatientProposalAlwaysOverwritesAndLeavesTheRowInEdit) {
    const int p = addPatient({{"Xm", "钱九"}, {"Fzyysj", day(2007, 8, 3)}});
    const int other = addPatient({{"Xm", "吴十"}});
    auto& w = openMain(false);
    w.DBGridBingrenCellClick(columnFor("Fzyysj"));
    EXPECT_EQ(w.Tablebingren->state(), data::State::Edit);
    EXPECT_EQ(w.TablebingrenFzyysj->asDate(), today() + 7);
    EXPECT_EQ(patientValue(p, "Fzyysj"), store::Value(day(2007, 8, 3)));  // not written yet
    w.Tablebingren->next();
    EXPECT_EQ(patientValue(p, "Fzyysj"), store::Value(today() + 7));
    EXPECT_EQ(w.TablebingrenId->asInteger(), other);
}

TEST_F(RulesTest, ProposalsIgnoreOtherColumns) {
    addVisit(addPatient({{"Xm", "郑一"}}));
    auto& w = openMain(false);
    for (const char* name : {"fzyysj", "FZYYSJ", "Xm", "Lzrq", ""}) {
        w.DBGridBingrenCellClick(columnFor(name));
        w.DBGridbingliCellClick(columnFor(name));
        EXPECT_EQ(w.Tablebingren->state(), data::State::Browse) << name;
        EXPECT_EQ(w.TableBingli->state(), data::State::Browse) << name;
    }
    EXPECT_TRUE(w.TablebingrenFzyysj->isNull());
    EXPECT_TRUE(w.TableBingliFzyysj->isNull());
}

TEST_F(RulesTest, VisitProposalFillsOnlyAnEmptyDate) {
    const int p = addPatient({{"Xm", "冯二"}});
    const int dated = addVisit(p, {{"Fzyysj", day(2007, 8, 3)}});
    const int open = addVisit(p);
    auto& w = openMain(false);
    ASSERT_TRUE(w.TableBingli->locate("Id", store::Value(dated)));
    w.DBGridbingliCellClick(columnFor("Fzyysj"));
    EXPECT_EQ(w.TableBingli->state(), data::State::Browse);
    EXPECT_EQ(w.TableBingliFzyysj->asDate(), day(2007, 8, 3));

    ASSERT_TRUE(w.TableBingli->locate("Id", store::Value(open)));
    w.DBGridbingliCellClick(columnFor("Fzyysj"));
    EXPECT_EQ(w.TableBingli->state(), data::State::Edit);
    EXPECT_EQ(w.TableBingliFzyysj->asDate(), today() + 7);
    EXPECT_TRUE(visitValue(open, "Fzyysj").isNull());
}

TEST_F(RulesTest, ProposalsOnEmptyTablesStartNewRowsWithTheirRules) {
    auto& w = openMain(false);
    w.DBGridBingrenCellClick(columnFor("Fzyysj"));
    EXPECT_EQ(w.Tablebingren->state(), data::State::Insert);
    EXPECT_EQ(w.TablebingrenCzrq->asDate(), today());
    EXPECT_EQ(w.TablebingrenFzyysj->asDate(), today() + 7);
    EXPECT_EQ(patientCount(), 0);
    w.Tablebingren->post();
    const int p = w.TablebingrenId->asInteger();

    w.DBGridbingliCellClick(columnFor("Fzyysj"));
    EXPECT_EQ(w.TableBingli->state(), data::State::Insert);
    EXPECT_EQ(w.TableBingliBrid->asInteger(), p);
    EXPECT_EQ(w.TableBingliXbs->asString(), "现病史：");
    EXPECT_EQ(w.TableBingliFzyysj->asDate(), today() + 7);
    EXPECT_EQ(visitCount(), 0);
}

TEST_F(RulesTest, PatientProposalWithAChangedVisitPendingWritesTheVisitFirst) {
    const int p = addPatient({{"Xm", "陈三"}});
    auto& w = openMain(false);
    w.TableBingli->insert();
    w.TableBingliFzyysj->setAsDate(day(2007, 8, 10));
    w.DBGridBingrenCellClick(columnFor("Fzyysj"));
    // The visit was written and carried its date; then the proposal replaced
    // it in the patient row, which waits in edit.
    EXPECT_EQ(visitIdsOf(p).size(), 1u);
    EXPECT_EQ(patientValue(p, "Fzyysj"), store::Value(day(2007, 8, 10)));
    EXPECT_EQ(w.Tablebingren->state(), data::State::Edit);
    EXPECT_EQ(w.TablebingrenFzyysj->asDate(), today() + 7);
}

}  // namespace
}  // namespace casebook_test
