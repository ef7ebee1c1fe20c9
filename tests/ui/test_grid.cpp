// The data-aware grid on a real table: cell clicks, in-place editing, pick
// lists, Ctrl+Delete, the new row dropped on leaving, refused values. The
// item model is checked by Qt's model tester throughout.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScreen>
#include <QStyleHints>
#include <QTest>
#include <functional>
#include <optional>
#include <tuple>

#include "platform/ui/dbgrid.h"
#include "platform/ui/fonts.h"
#include "platform/ui/form.h"
#include "platform/ui/gridmodel.h"
#include "tests/support/input_method.h"
#include "ui_fixture.h"

namespace {

ui::Column column(const char* field, const QString& title, Qt::Alignment titleAlign = Qt::AlignLeft,
                  const QStringList& pickList = {}, bool readOnly = false) {
    ui::Column c;
    c.field = field;
    c.title = title;
    c.titleAlign = titleAlign;
    c.pickList = pickList;
    c.readOnly = readOnly;
    return c;
}

class Grid : public uitest::StoreFixture {
protected:
    void build(const std::vector<std::string>& names) {
        openWith(names);
        grid = new ui::DBGrid(&form);
        other = new QLineEdit(&form);
        grid->setGeometry(0, 0, 600, 200);
        other->setGeometry(0, 210, 100, 20);
        grid->setColumns({
            column("Name", {}, Qt::AlignCenter),
            column("Sex", {}, Qt::AlignCenter, {QStringLiteral("男"), QStringLiteral("女")}),
            column("Age", QStringLiteral("年龄(岁)")),
            column("Id", {}, Qt::AlignLeft, {}, true),
        });
        grid->setDataSource(source.get());
        tester.emplace(grid->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        grid->onCellClick = [this](const ui::Column& c) { clicks.push_back(c.field); };
        form.resize(600, 240);
        form.show();
        grid->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    QPoint cell(int row, int column) { return grid->visualRect(grid->model()->index(row, column)).center(); }
    // A click given to the window, which hands it to the grid the way the
    // desktop does: a press within the double-click interval of the last one
    // reaches the grid as a double-click alone. QTest's clock puts each click
    // half a second after the one before.
    void clickCell(int row, int column) {
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, grid->viewport()->mapTo(&form, cell(row, column)));
    }
    QWidget* focus() { return QApplication::focusWidget(); }
    // Each key goes where the focus is now (the first one opens the editor).
    void type(const QString& keys) {
        for (QChar c : keys) QTest::keyClicks(focus(), QString(c));
    }
    // Return commits a cell once control is back in the event loop.
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) {
        QTest::keyClick(focus(), k, m);
        QCoreApplication::processEvents();
    }

    ui::Form form;
    ui::DBGrid* grid = nullptr;
    QLineEdit* other = nullptr;
    std::optional<QAbstractItemModelTester> tester;
    std::vector<QString> clicks;
};

}  // namespace

TEST_F(Grid, ShowsTitlesFromLabelsAndTheRowsOfTheTable) {
    build({"甲", "乙"});
    const QAbstractItemModel* m = grid->model();
    EXPECT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("年龄(岁)"));
    EXPECT_EQ(m->index(1, 0).data().toString(), QStringLiteral("乙"));
    EXPECT_EQ(m->index(1, 3).data().toString(), "2");
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignCenter & Qt::AlignHorizontal_Mask);
    // A chosen cell font leaves the titles in theirs.
    const QFont titles = grid->titleFont();
    grid->setCellFont(ui::sansFont(20));
    EXPECT_EQ(grid->cellFont().pixelSize(), 20);
    EXPECT_EQ(grid->titleFont(), titles);
    EXPECT_EQ(grid->horizontalHeader()->font().pixelSize(), titles.pixelSize());
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>(), titles);
    EXPECT_GE(grid->rowHeight(0), QFontMetrics(ui::sansFont(20)).height());
}

// The headers keep their size while rows come, go and are moved through,
// and the titles' row follows a new title font.
TEST_F(Grid, HeadersKeepTheirSizeAcrossMovesAndTheTitlesFollowTheirFont) {
    build({"甲", "乙", "丙"});
    QCoreApplication::processEvents();
    const int titles = grid->horizontalHeader()->height();
    EXPECT_GE(titles, QFontMetrics(grid->titleFont()).height());
    table->next();
    table->append();
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->horizontalHeader()->height(), titles);
    EXPECT_EQ(grid->verticalHeader()->width(), 14);
    EXPECT_EQ(grid->model()->headerData(3, Qt::Vertical).toString(), QStringLiteral("*"));
    table->cancel();
    grid->setTitleFont(ui::sansFont(40));
    QCoreApplication::processEvents();
    EXPECT_GE(grid->horizontalHeader()->height(), QFontMetrics(ui::sansFont(40)).height());
    EXPECT_GT(grid->horizontalHeader()->height(), titles);
    EXPECT_EQ(grid->verticalHeader()->width(), 14);
}

// The titles' row is as tall as the titles shown now, and a column without
// a width of its own as wide as its title, whichever titles the grid showed
// before and in whichever font.
TEST_F(Grid, TheTitlesRowAndTheColumnsFollowTheTitlesShownAndTheirFont) {
    build({"甲"});
    const auto titlesHeight = [&] {
        QCoreApplication::processEvents();
        return grid->horizontalHeader()->height();
    };
    const auto widths = [&] {
        std::vector<int> w;
        for (int c = 0; c < grid->columnCount(); ++c) w.push_back(grid->columnWidth(c));
        return w;
    };
    const int oneLine = titlesHeight();
    const std::vector<int> oneLineWidths = widths();
    const std::vector<ui::Column> oneLineTitles = grid->columns();
    const std::vector<ui::Column> twoLineTitles{column("Name", QStringLiteral("姓名\n（全名）")), column("Age", {})};
    grid->setColumns(twoLineTitles);
    const int twoLines = titlesHeight();
    EXPECT_GT(twoLines, oneLine);
    for (int round = 0; round < 2; ++round) {
        grid->setColumns(oneLineTitles);
        EXPECT_EQ(titlesHeight(), oneLine);
        EXPECT_EQ(widths(), oneLineWidths);
        grid->setColumns(twoLineTitles);
        EXPECT_EQ(titlesHeight(), twoLines);
        grid->setColumns({});
        EXPECT_EQ(titlesHeight(), oneLine);
    }
    // A larger title font: both sets measured again, and again on the way back.
    const QFont usual = grid->titleFont();
    grid->setTitleFont(ui::sansFont(30));
    grid->setColumns(oneLineTitles);
    const int largeOneLine = titlesHeight();
    EXPECT_GT(largeOneLine, oneLine);
    EXPECT_GT(grid->columnWidth(2), QFontMetrics(ui::sansFont(30)).horizontalAdvance(QStringLiteral("年龄(岁)")));
    grid->setColumns(twoLineTitles);
    EXPECT_GT(titlesHeight(), largeOneLine);
    EXPECT_GT(titlesHeight(), twoLines);
    grid->setTitleFont(usual);
    EXPECT_EQ(titlesHeight(), twoLines);
    grid->setColumns(oneLineTitles);
    EXPECT_EQ(titlesHeight(), oneLine);
    EXPECT_EQ(widths(), oneLineWidths);
}

// Columns built again as they were (the same columns set once more, or
// another data source of the same fields) show that dataset's rows as a grid
// built afresh would: every column at its default width, the first column
// of the current row current and nothing else selected.
TEST_F(Grid, TheSameColumnsBuiltAgainShowTheRowsAsAGridBuiltAfresh) {
    build({"甲", "乙", "丙"});
    const std::vector<ui::Column> shown = grid->columns();
    const int defaultWidth = grid->columnWidth(0);
    data::Table longer(*session, uitest::peopleDecl());
    data::DataSource longerSource(&longer);
    const struct {
        const char* name;
        std::function<void()> buildAgain;
        QStringList names;
        int current;  // the dataset's current row
    } cases[] = {
        {"the same columns set again", [&] { grid->setColumns(shown); }, {"甲", "乙", "丙"}, 2},
        {"another data source, one row more",
         [&] {
             table->append();
             table->fieldByName("Name").setValue(store::Value("丁"));
             table->post();
             longer.open();
             longer.moveTo(1);
             grid->setDataSource(&longerSource);
         },
         {"甲", "乙", "丙", "丁"}, 1},
        {"the first data source again, one row less",
         [&] {
             table->moveTo(3);
             table->remove();
             table->moveTo(2);
             grid->setDataSource(source.get());
         },
         {"甲", "乙", "丙"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clickCell(std::min(2, grid->model()->rowCount() - 1), 2);
        grid->setColumnWidth(0, 300);
        c.buildAgain();
        QCoreApplication::processEvents();
        QStringList names;
        for (int r = 0; r < grid->model()->rowCount(); ++r) names << grid->model()->index(r, 0).data().toString();
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(grid->columnWidth(0), defaultWidth);
        EXPECT_EQ(grid->currentIndex(), grid->model()->index(c.current, 0));
        EXPECT_EQ(grid->selectionModel()->selectedIndexes(), QModelIndexList{grid->currentIndex()});
        EXPECT_EQ(grid->dataSource()->dataset()->currentRow(), c.current);
    }
}

// The row indicator is painted again where it was and where it goes, on a
// move and when the row's state changes (what the window shows, read back
// from the screen after painting).
TEST_F(Grid, TheIndicatorIsPaintedWhereTheCurrentRowIsAndAsItsState) {
    build({"甲", "乙", "丙", "丁"});
    QHeaderView* header = grid->verticalHeader();
    const auto shown = [&](int row) {
        QCoreApplication::processEvents();
        const QPoint at = header->viewport()->mapTo(&form, QPoint(0, header->sectionViewportPosition(row)));
        return form.screen()->grabWindow(form.winId(), at.x(), at.y(), header->width(), header->sectionSize(row)).toImage();
    };
    const QImage blank = shown(3);
    const QImage current = shown(0);
    ASSERT_NE(current, blank);
    table->next();
    EXPECT_EQ(shown(0), blank);
    EXPECT_EQ(shown(1), current);
    table->edit();
    const QImage editing = shown(1);
    EXPECT_NE(editing, current);
    EXPECT_NE(editing, blank);
    table->cancel();
    EXPECT_EQ(shown(1), current);
    table->moveTo(3);
    EXPECT_EQ(shown(1), blank);
    EXPECT_EQ(shown(3), current);
}

TEST_F(Grid, CellClickIsReportedOnlyWhenTheClickMovedTheGridThere) {
    build({"甲", "乙", "丙"});
    clickCell(1, 0);
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(clicks, std::vector<QString>{"Name"});
    // The selected cell again: its editor opens, no click.
    clickCell(1, 0);
    EXPECT_EQ(clicks.size(), 1u);
    EXPECT_NE(grid->cellEditor(), nullptr);
    // Another column of the current row is a move, hence a click.
    clickCell(1, 2);
    EXPECT_EQ(clicks, (std::vector<QString>{"Name", "Age"}));
    // Letters typed into a read-only cell neither edit nor move.
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClicks(grid, "3");
    EXPECT_EQ(table->state(), data::State::Browse);
    EXPECT_EQ(table->currentRow(), 1);
    QTest::keyClick(grid, Qt::Key_Left);
    // Keyboard moves are no clicks.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_EQ(table->currentRow(), 2);
    EXPECT_EQ(grid->selectedColumn(), 1);
    EXPECT_EQ(clicks.size(), 2u);
}

// The same two clicks on a cell, apart or within the desktop's double-click
// interval: the first moves the grid there and is reported, the second opens
// the cell's editor unless the grid has a double-click of its own to run.
TEST_F(Grid, SecondClickOnTheSelectedCellOpensItsEditorUnlessItMakesAHandledDoubleClick) {
    struct Case {
        const char* name;
        int interval;  // ms; the clicks come 501 ms apart
        bool handlesDblClick;
        bool editorOpens;
        int dblClicks;
    };
    const Case cases[] = {
        {"two clicks", 400, false, true, 0},
        {"two clicks, grid with a double-click", 400, true, true, 0},
        {"double-click", 1000, false, true, 0},
        {"double-click, grid with a double-click", 1000, true, false, 1},
    };
    build({"甲", "乙", "丙", "丁", "戊"});
    QStyleHints* hints = QGuiApplication::styleHints();
    const int desktopInterval = hints->mouseDoubleClickInterval();
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++row;
        hints->setMouseDoubleClickInterval(c.interval);
        int dbl = 0;
        grid->onDblClick = c.handlesDblClick ? std::function<void()>([&] { ++dbl; }) : nullptr;
        clicks.clear();
        clickCell(row, 2);
        ASSERT_EQ(table->currentRow(), row);
        EXPECT_EQ(grid->cellEditor(), nullptr);
        clickCell(row, 2);
        EXPECT_EQ(clicks, std::vector<QString>{"Age"});
        EXPECT_EQ(dbl, c.dblClicks);
        EXPECT_EQ(grid->cellEditor() != nullptr, c.editorOpens);
        EXPECT_EQ(table->state(), data::State::Browse);
        if (grid->cellEditor()) {
            EXPECT_TRUE(grid->cellEditor()->hasFocus());  // through the grid, which keeps the focus
            key(Qt::Key_Escape);
        }
        grid->setFocus();
    }
    hints->setMouseDoubleClickInterval(desktopInterval);
}

TEST_F(Grid, TypingPutsTheTableIntoEditAndLeavingTheRowPostsIt) {
    build({"甲", "乙"});
    type("Wang");
    EXPECT_EQ(table->state(), data::State::Edit);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"甲", "乙"}));
    key(Qt::Key_Down);
    EXPECT_EQ(table->state(), data::State::Browse);
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Wang", "乙"}));
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "Wang");
    // Text from an input method opens the cell the same way.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("王五"));
    QApplication::sendEvent(focus(), &commit);
    EXPECT_EQ(table->state(), data::State::Edit);
    key(Qt::Key_Up);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Wang", "王五"}));
}

TEST_F(Grid, PickListOffersItsValuesAndAcceptsOtherText) {
    build({"甲", "乙"});
    QTest::keyClick(grid, Qt::Key_Right);
    key(Qt::Key_F2);
    auto* combo = qobject_cast<QComboBox*>(grid->cellEditor());
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("男"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("女"));
    // Choosing from the list is typing: the row goes into edit.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentText(), QStringLiteral("男"));
    EXPECT_EQ(table->state(), data::State::Edit);
    QTest::keyClick(combo, Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(table->fieldByName("Sex").asString(), "女");
    // Other text is taken as typed.
    type("M");
    key(Qt::Key_Return);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    auto db = store::Database::open(dir);
    const auto rows = db->query("SELECT Sex FROM people ORDER BY Id", {}).rows;
    EXPECT_EQ(rows.at(0).at(0).asText(), "M");
}

TEST_F(Grid, CtrlDeleteDeletesTheCurrentRowOnlyAfterOk) {
    build({"甲", "乙", "丙"});
    QTest::keyClick(grid, Qt::Key_Down);
    user.answer = ui::Answer::Cancel;
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"甲", "乙", "丙"}));
    user.answer = ui::Answer::Ok;
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"甲", "丙"}));
    EXPECT_EQ(user.confirmations.size(), 2u);
    EXPECT_EQ(user.confirmations.back().section('|', 1), "Delete record?");
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->currentIndex().row(), table->currentRow());
}

TEST_F(Grid, NewRowWithoutChangesIsDroppedWhenTheGridLosesTheFocus) {
    build({"甲"});
    QTest::keyClick(grid, Qt::Key_Down);  // past the last row: a new row
    EXPECT_EQ(table->state(), data::State::Insert);
    EXPECT_EQ(grid->model()->rowCount(), 2);
    other->setFocus();
    EXPECT_EQ(table->state(), data::State::Browse);
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(storedNames(), std::vector<std::string>{"甲"});

    // A new row with something typed stays pending.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Insert);
    type("Li");
    key(Qt::Key_Return);
    other->setFocus();
    EXPECT_EQ(table->state(), data::State::Insert);
    EXPECT_TRUE(table->modified());
}

TEST_F(Grid, RefusedValueIsReportedAndTheCellKeepsIt) {
    build({"甲", "乙"});
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Right);
    type("abc");
    key(Qt::Key_Return);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_TRUE(user.messages[0].contains(QStringLiteral("年龄"))) << user.messages[0].toStdString();
    auto* line = qobject_cast<QLineEdit*>(grid->cellEditor());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "abc");
    EXPECT_EQ(table->state(), data::State::Edit);
    // Moving to another row is refused as well; the row stays.
    key(Qt::Key_Down);
    EXPECT_EQ(table->currentRow(), 0);
    EXPECT_EQ(user.messages.size(), 2u);
    // Esc drops the text, a second Esc the row's changes.
    key(Qt::Key_Escape);
    EXPECT_EQ(grid->cellEditor(), nullptr);
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(table->state(), data::State::Browse);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"甲", "乙"}));
}

TEST_F(Grid, DoubleClickInAnOpenEditor) {
    build({"甲"});
    // Without a handler, a double-click in a pick-list editor steps to the next value.
    clickCell(0, 1);
    clickCell(0, 1);
    auto* combo = qobject_cast<QComboBox*>(grid->cellEditor());
    ASSERT_NE(combo, nullptr);
    QTest::mouseDClick(combo->lineEdit(), Qt::LeftButton);
    EXPECT_EQ(combo->currentText(), QStringLiteral("男"));
    QTest::mouseDClick(combo->lineEdit(), Qt::LeftButton);
    EXPECT_EQ(combo->currentText(), QStringLiteral("女"));
    EXPECT_EQ(table->state(), data::State::Edit);
    // With a handler, it counts as a double-click on the grid.
    int dbl = 0;
    grid->onDblClick = [&] { ++dbl; };
    QTest::mouseDClick(combo->lineEdit(), Qt::LeftButton);
    EXPECT_EQ(dbl, 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("女"));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell(0, 0));
    EXPECT_EQ(dbl, 2);
}

TEST_F(Grid, EnterEventOnFocusFromAnotherControl) {
    build({"甲"});
    int entered = 0;
    grid->onEnter = [&] { ++entered; };
    other->setFocus();
    grid->setFocus();
    EXPECT_EQ(entered, 1);
    // Into the grid's own editor and back is no entering.
    key(Qt::Key_Return);
    ASSERT_NE(grid->cellEditor(), nullptr);
    key(Qt::Key_Escape);
    EXPECT_EQ(entered, 1);
}

TEST_F(Grid, LeavingWithARefusedCellKeepsTheFocusInTheGrid) {
    build({"甲"});
    auto* second = new ui::DBGrid(&form);
    second->setGeometry(300, 210, 200, 25);
    second->show();
    QString entered = "first";  // the grid has the focus
    grid->onEnter = [&] { entered = "first"; };
    second->onEnter = [&] { entered = "second"; };
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Right);
    type("x1");
    second->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(user.messages.size(), 1u);
    ASSERT_NE(focus(), nullptr);
    EXPECT_TRUE(grid->isAncestorOf(focus()) || focus() == grid);
    EXPECT_EQ(entered, "first");  // a navigator following the grid entered last stays on this one
    EXPECT_EQ(table->state(), data::State::Edit);
}

// Amounts are shown as the default locale formats them, the same text each
// time one is read again, and in the new locale's format once another is set.
TEST_F(Grid, AnAmountReadAgainIsTheLocalesOwnTextWhicheverLocaleIsSet) {
    build({"甲"});
    const data::Field& price = table->fieldByName("Price");
    const double amounts[] = {0.0,        -0.0,          1.0,      -1.0,     0.005,   0.015,  0.125,
                              -0.125,     2.675,         1.005,    10.0 / 3, -10.0 / 3, 0.1 + 0.2, 99.995,
                              -0.004,     1234567.891,   -9876543210.5, 1e15, -1e15,  123456789012.345};
    const QLocale before;
    for (const char* name : {"zh_CN", "C", "de_DE", "en_US", "fr_CH", "ar_EG", "zh_CN"}) {
        const QLocale locale(QString::fromLatin1(name));
        QLocale::setDefault(locale);
        for (int round = 0; round < 2; ++round)
            for (double v : amounts) EXPECT_EQ(ui::cellText(price, v), locale.toCurrencyString(v)) << name << ' ' << v;
        // Many different amounts, more than are kept: each still its own text.
        for (int cents = -4000; cents <= 4000; cents += 7) {
            const double v = cents / 100.0 + 0.001 * (cents % 3);
            ASSERT_EQ(ui::cellText(price, v), locale.toCurrencyString(v)) << name << ' ' << v;
        }
        EXPECT_EQ(ui::cellText(price, 10.0 / 3, true), "3.33");
    }
    QLocale::setDefault(before);
}

// A screen is read again and again mostly unchanged; whatever a cell showed
// before, it shows the text of the value read now: rows far apart in the
// same screen slot, rows another copy changed, the row being typed into and
// given up, a column given another field.
TEST_F(Grid, EveryCellShowsTheTextOfTheValueReadNow) {
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) names.push_back("病人" + std::to_string(i));
    build(names);
    const QAbstractItemModel* m = grid->model();
    // Two screens whose rows share slots, each read twice.
    auto expectShown = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const auto& [first, last] : {std::pair{0, 10}, std::pair{70, 80}})
            for (int round = 0; round < 2; ++round)
                for (int r = first; r <= last; ++r)
                    for (int c = 0; c < m->columnCount(); ++c) {
                        const data::Field* f = grid->fieldOf(c);
                        ASSERT_NE(f, nullptr);
                        ASSERT_EQ(m->index(r, c).data().toString(), ui::cellText(*f, table->valueAt(r, f->index())))
                            << r << ' ' << c;
                    }
    };
    expectShown("opened");
    {
        auto session2 = data::Session::open(dir);
        data::Table copy(*session2, uitest::peopleDecl());
        copy.open();
        for (const auto& [row, name, age] : {std::tuple{70, "改名", "41"}, std::tuple{6, "又改", "7"}}) {
            copy.moveTo(row);
            copy.edit();
            copy.fieldByName("Name").setAsString(name);
            copy.fieldByName("Age").setAsString(age);
            copy.post();
        }
    }
    table->refresh();
    expectShown("another copy wrote");
    EXPECT_EQ(m->index(70, 0).data().toString(), QStringLiteral("改名"));
    EXPECT_EQ(m->index(6, 2).data().toString(), "7");
    table->moveTo(3);
    table->edit();
    table->fieldByName("Name").setAsString("正在输入");
    expectShown("typed into");
    EXPECT_EQ(m->index(3, 0).data().toString(), QStringLiteral("正在输入"));
    table->cancel();
    expectShown("given up");
    EXPECT_EQ(m->index(3, 0).data().toString(), QStringLiteral("病人3"));
    grid->setColumns({column("Age", {}), column("Seen", {}), column("Id", {}), column("Name", {})});
    expectShown("other columns");
}

TEST_F(Grid, CurrencyIsShownInTheLocaleFormatAndNeverRoundedByAnUntouchedEditor) {
    build({"甲"});
    grid->setColumns({column("Price", {})});
    tester.emplace(grid->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const double third = 10.0 / 3;
    table->edit();
    table->fieldByName("Price").setAsFloat(third);
    table->post();
    const QModelIndex price = grid->model()->index(0, 0);
    EXPECT_EQ(price.data().toString(), QLocale().toCurrencyString(third));
    EXPECT_EQ(price.data(Qt::EditRole).toString(), "3.33");
    grid->setCurrentIndex(price);
    key(Qt::Key_F2);
    key(Qt::Key_Return);
    table->refresh();
    EXPECT_EQ(table->fieldByName("Price").asFloat(), third);
    type("2.5");
    key(Qt::Key_Return);
    EXPECT_EQ(table->fieldByName("Price").asFloat(), 2.5);
}

// A window shaped like the programs' windows: its data sources are members,
// so they go before its controls, and each grid reports entering.
class TwoGridWindow : public ui::Form {
public:
    TwoGridWindow(data::Dataset* dataset, std::vector<QString>& entered) : firstSource(dataset), secondSource(dataset) {
        first = new ui::DBGrid(this);
        second = new ui::DBGrid(this);
        first->setGeometry(0, 0, 300, 150);
        second->setGeometry(0, 160, 300, 150);
        for (ui::DBGrid* grid : {first, second}) grid->setColumns({column("Name", {})});
        first->setDataSource(&firstSource);
        second->setDataSource(&secondSource);
        first->onEnter = [&entered] { entered.push_back("first"); };
        second->onEnter = [&entered] { entered.push_back("second"); };
        resize(300, 320);
    }
    data::DataSource firstSource;
    data::DataSource secondSource;
    ui::DBGrid* first = nullptr;
    ui::DBGrid* second = nullptr;
};

// A grid going away with its cell editor open hands the focus to none of
// the window's other controls, whose handlers may reach what is gone.
class GridWindow : public uitest::StoreFixture {};

TEST_F(GridWindow, AGridDestroyedWithItsEditorOpenMovesTheFocusNowhere) {
    openWith({"甲"});
    const struct {
        const char* name;
        bool wholeWindow;
    } cases[] = {{"the whole window", true}, {"the grid alone", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QString> entered;
        auto window = std::make_unique<TwoGridWindow>(table.get(), entered);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->first->setFocus();
        QTest::keyClicks(window->first, "b");
        ASSERT_NE(window->first->cellEditor(), nullptr);
        ASSERT_TRUE(window->first->isAncestorOf(QApplication::focusWidget()));
        entered.clear();
        if (c.wholeWindow) {
            window.reset();
        } else {
            delete window->first;
            EXPECT_EQ(QApplication::focusWidget(), nullptr);
            window.reset();
        }
        EXPECT_TRUE(entered.empty()) << entered.front().toStdString();
        table->cancel();
        EXPECT_EQ(storedNames(), std::vector<std::string>{"甲"});
    }
}

// Input methods in the grid: the grid takes input-method text as the
// current column's settings say, and a composition begun on the grid goes on
// in the cell's editor, however the cell was reached.
class GridIme : public Grid {
protected:
    void buildWithIme() {
        build({"甲", "乙"});
        ui::Column age = column("Age", {});
        age.ime.mode = ui::Ime::Closed;
        ui::Column name = column("Name", {});
        name.ime.mode = ui::Ime::Chinese;
        ui::Column sex = column("Sex", {}, Qt::AlignLeft, {QStringLiteral("男"), QStringLiteral("女")});
        ui::Column seen = column("Seen", {});
        seen.ime.mode = ui::Ime::Disabled;
        grid->setColumns({age, name, sex, seen, column("Id", {}, Qt::AlignLeft, {}, true)});
        tester.emplace(grid->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        grid->setFocus();
    }
    void select(int row, int column) { grid->setCurrentIndex(grid->model()->index(row, column)); }
    testsupport::PinyinInput pinyin;
};

TEST_F(GridIme, TheFirstKeyOfACellIsComposedHoweverTheCellWasReached) {
    buildWithIme();
    const struct {
        const char* name;
        std::function<void()> reach;  // ends in the name cell of row 1 or of a new row
        int row;
    } cases[] = {
        {"click from another cell", [this] { clickCell(1, 2); clickCell(1, 1); }, 1},
        {"arrow from another cell", [this] { select(1, 0); key(Qt::Key_Right); }, 1},
        {"Tab from the cell before", [this] { select(1, 0); key(Qt::Key_Tab); }, 1},
        {"Shift+Tab from the cell after", [this] { select(1, 2); key(Qt::Key_Backtab, Qt::ShiftModifier); }, 1},
        {"Enter on the cell", [this] { select(1, 1); key(Qt::Key_Return); }, 1},
        {"a new row", [this] { select(1, 1); key(Qt::Key_Down); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid->setFocus();
        c.reach();
        ASSERT_EQ(grid->currentIndex(), grid->model()->index(c.row, 1));
        ASSERT_TRUE(testsupport::PinyinInput::focusAccepts());
        pinyin.type("zhao", QStringLiteral("赵"));
        key(Qt::Key_Return);
        EXPECT_EQ(QString::fromStdString(table->fieldByName("Name").asString()), QStringLiteral("赵"));
        table->post();
        EXPECT_EQ(storedNames().at(static_cast<size_t>(c.row)), "赵");
        if (c.row == 2) table->remove();
        table->edit();
        table->fieldByName("Name").setAsString("乙");
        table->post();
    }
}

TEST_F(GridIme, ClosedAndDisabledColumnsTakeNoInputMethodText) {
    buildWithIme();
    const struct {
        int column;
        bool takes;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, false /* read-only */}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        select(0, c.column);
        EXPECT_EQ(testsupport::PinyinInput::accepted(grid), c.takes);
        EXPECT_EQ(grid->testAttribute(Qt::WA_InputMethodEnabled), c.takes);
        // Text that comes anyway opens nothing and changes nothing.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("赵"));
        QApplication::sendEvent(grid, &commit);
        EXPECT_EQ(grid->cellEditor() != nullptr, c.takes);
        EXPECT_EQ(table->state() == data::State::Edit, c.takes);
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
    }
    // Letters typed into a closed cell stay letters.
    select(0, 0);
    pinyin.type("42", {});
    key(Qt::Key_Return);
    EXPECT_EQ(table->fieldByName("Age").asString(), "42");
    // An open editor follows its column: it takes no input-method text
    // either, although Qt's line edit would.
    EXPECT_FALSE(testsupport::PinyinInput::accepted(grid));
}

// The input method places its candidate list at the cursor it is told of:
// the cell's, not somewhere else in the window.
TEST_F(GridIme, TheInputMethodIsToldTheCursorOfTheCell) {
    buildWithIme();
    select(1, 1);
    QInputMethodEvent preedit(QStringLiteral("zh"), {});
    QApplication::sendEvent(QGuiApplication::focusObject(), &preedit);
    ASSERT_NE(grid->cellEditor(), nullptr);
    EXPECT_EQ(QGuiApplication::focusObject(), grid);
    const QRect cell(grid->viewport()->mapTo(&form, grid->visualRect(grid->model()->index(1, 1)).topLeft()),
                     grid->visualRect(grid->model()->index(1, 1)).size());
    const QRectF cursor = QGuiApplication::inputMethod()->cursorRectangle();
    EXPECT_TRUE(QRectF(cell).adjusted(-1, -1, 1, 1).contains(cursor)) << cursor.x() << "," << cursor.y();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("张"));
    QApplication::sendEvent(QGuiApplication::focusObject(), &commit);
    key(Qt::Key_Return);
    EXPECT_EQ(QString::fromStdString(table->fieldByName("Name").asString()), QStringLiteral("张"));
}

// Tab moves between the cells and on to the next row; at either end of the
// table, and from any cell with Ctrl, it leaves the grid for the next or
// previous control of the window, writing the open cell first.
TEST_F(Grid, TabMovesBetweenCellsAndCtrlTabLeavesTheGrid) {
    build({"甲", "乙", "丙"});
    const int last = grid->model()->columnCount() - 1;
    const struct {
        const char* name;
        int row, column;  // where the grid starts
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool leaves;
        int toRow, toColumn;  // where the grid is after the key
    } cases[] = {
        {"Tab", 1, 0, Qt::Key_Tab, {}, false, 1, 1},
        {"Tab on the last column", 1, last, Qt::Key_Tab, {}, false, 2, 0},
        {"Shift+Tab on the first column", 1, 0, Qt::Key_Backtab, Qt::ShiftModifier, false, 0, last},
        {"Tab on the last cell", 2, last, Qt::Key_Tab, {}, true, 2, last},
        {"Shift+Tab on the first cell", 0, 0, Qt::Key_Backtab, Qt::ShiftModifier, true, 0, 0},
        {"Ctrl+Tab", 1, 1, Qt::Key_Tab, Qt::ControlModifier, true, 1, 1},
        {"Ctrl+Shift+Tab", 1, 1, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, true, 1, 1},
        {"Ctrl+Shift+Tab as Tab", 1, 1, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(c.row, c.column));
        key(c.key, c.mods);
        EXPECT_EQ(focus(), c.leaves ? static_cast<QWidget*>(other) : static_cast<QWidget*>(grid));
        EXPECT_EQ(grid->currentIndex(), grid->model()->index(c.toRow, c.toColumn));
        EXPECT_EQ(table->currentRow(), c.toRow);
    }
    // From an open cell: what was typed is written on the way out.
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, 0));
    type("Li");
    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focus(), other);
    EXPECT_EQ(grid->cellEditor(), nullptr);
    EXPECT_EQ(table->fieldByName("Name").asString(), "Li");
    table->post();
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"甲", "Li", "丙"}));
    // A text the field refuses keeps the focus in its cell.
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, 2));
    type("x");
    key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(user.messages.size(), 1u);
    EXPECT_NE(grid->cellEditor(), nullptr);
    EXPECT_TRUE(focus() == grid || grid->isAncestorOf(focus()));
    key(Qt::Key_Escape);
}
