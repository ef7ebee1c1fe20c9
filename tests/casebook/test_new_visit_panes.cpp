// A new visit through the main window's navigator: each note pane (and the
// record detail window's) goes straight from the visit before to its
// template, cancelling brings the visit before back, and posting keeps the
// templates while the visit is stored and its date carried to the patient.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <vector>

#include "casebook/UnitBinglixq.h"
#include "casebook/Unitbinglidj.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbmemo.h"
#include "platform/ui/dbnavigator.h"
#include "tests/casebook/fixture.h"

namespace casebook_test {
namespace {

struct Pane {
    ui::DBMemo* memo;
    const char* field;
    const char* templateText;
};

using NewVisitPanesTest = CasebookTest;

TEST_F(NewVisitPanesTest, EachPaneShowsTheTemplateOnceAndCancelOrPostLeaveWhatTheUserExpects) {
    const int p = addPatient({{"Xm", "甲"}, {"Fzyysj", store::Value(today() + 3)}});
    const Values notes = {{"Xbs", store::Value("咳嗽三天")},
                          {"Jcsj", store::Value("咽红")},
                          {"Zhengduan", store::Value("上感")},
                          {"Zhiliao", store::Value("休息")},
                          {"Chufang", store::Value("板蓝根")},
                          {"Lzrq", store::Value(today() - 9)}};
    const int first = addVisit(p, notes);
    addVisit(p, {{"Xbs", store::Value("复诊")}, {"Lzrq", store::Value(today() - 2)}});
    auto& w = openMain();
    const std::vector<Pane> panes = {
        {w.DBMemoXbs, "Xbs", "现病史："},         {w.DBMemoJcsj, "Jcsj", "诊断情况："},
        {w.DBMemoZhengduan, "Zhengduan", "诊断结果："}, {w.DBMemoZhiliao, "Zhiliao", "治疗方案："},
        {w.DBMemoChufang, "Chufang", "处方："},     {w.Formblxq->DBMemo1, "Xbs", "现病史："},
    };
    ASSERT_EQ(w.TableBingli->currentKey(), std::optional<std::int64_t>(first));
    // One pane with its cursor inside the text, scrolled: the user had clicked there.
    w.DBMemoXbs->moveCursor(QTextCursor::End);

    std::vector<std::unique_ptr<QSignalSpy>> changes;
    for (const Pane& pane : panes) changes.push_back(std::make_unique<QSignalSpy>(pane.memo, &QPlainTextEdit::textChanged));
    auto expectPanes = [&](auto textOf, int changedTimes) {
        for (std::size_t i = 0; i < panes.size(); ++i) {
            const Pane& pane = panes[i];
            SCOPED_TRACE(pane.memo->objectName().toStdString());
            EXPECT_EQ(pane.memo->toPlainText(), QString::fromUtf8(textOf(pane)));
            EXPECT_EQ(changes[i]->count(), changedTimes);
            EXPECT_EQ(pane.memo->textCursor().position(), 0);
            EXPECT_EQ(pane.memo->verticalScrollBar()->value(), 0);
            EXPECT_FALSE(pane.memo->document()->isUndoAvailable());
            changes[i]->clear();
        }
    };
    auto shownRow = [&] { return w.DBGridbingli->currentIndex().row(); };

    // Insert: straight from the visit before to the template, once each.
    QTest::mouseClick(w.DBNavigatorBingli->button(ui::NavInsert), Qt::LeftButton);
    ASSERT_EQ(w.TableBingli->state(), data::State::Insert);
    expectPanes([](const Pane& pane) { return pane.templateText; }, 1);
    EXPECT_EQ(w.TableBingli->currentRow(), 0);
    EXPECT_EQ(shownRow(), 0);
    EXPECT_EQ(w.DBGridbingli->model()->rowCount(), 3);

    // Cancel: the visit before, once each; nothing stored.
    QTest::mouseClick(w.DBNavigatorBingli->button(ui::NavCancel), Qt::LeftButton);
    EXPECT_EQ(w.TableBingli->state(), data::State::Browse);
    expectPanes(
        [&](const Pane& pane) {
            for (const auto& [field, value] : notes)
                if (field == pane.field) return value.asText().c_str();
            return "";
        },
        1);
    EXPECT_EQ(w.TableBingli->currentKey(), std::optional<std::int64_t>(first));
    EXPECT_EQ(shownRow(), 0);
    EXPECT_EQ(w.DBGridbingli->model()->rowCount(), 2);
    EXPECT_EQ(visitIdsOf(p).size(), 2u);

    // Insert and post with a later follow-up date: the templates stay, the
    // visit is stored with them and the patient's date moves to it.
    QTest::mouseClick(w.DBNavigatorBingli->button(ui::NavInsert), Qt::LeftButton);
    expectPanes([](const Pane& pane) { return pane.templateText; }, 1);
    w.TableBingliFzyysj->setAsDate(today() + 30);
    QTest::mouseClick(w.DBNavigatorBingli->button(ui::NavPost), Qt::LeftButton);
    EXPECT_EQ(w.TableBingli->state(), data::State::Browse);
    expectPanes([](const Pane& pane) { return pane.templateText; }, 0);
    const auto visits = visitIdsOf(p);
    ASSERT_EQ(visits.size(), 3u);
    const std::int64_t added = visits.back();
    EXPECT_EQ(w.TableBingli->currentKey(), std::optional<std::int64_t>(added));
    EXPECT_EQ(shownRow(), w.TableBingli->currentRow());
    EXPECT_EQ(w.DBGridbingli->model()->rowCount(), 3);
    for (const Pane& pane : panes)
        EXPECT_EQ(visitValue(static_cast<int>(added), pane.field), store::Value(pane.templateText));
    EXPECT_EQ(visitValue(static_cast<int>(added), "Lzrq"), store::Value(today()));
    EXPECT_EQ(patientValue(p, "Fzyysj"), store::Value(today() + 30));
    EXPECT_EQ(w.TablebingrenFzyysj->asDate(), today() + 30);
}

}  // namespace
}  // namespace casebook_test
