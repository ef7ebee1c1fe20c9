// The main window's controls, built from the layout tables below: the bands
// from top to bottom, the lookup controls, the grid columns, the note panes
// and the navigator hints.
#include <QFont>
#include <QKeySequence>
#include <QShortcut>
#include <QString>
#include <QStringList>

#include "casebook/Unitbinglidj.h"
#include "platform/ui/application.h"
#include "platform/ui/bandlayout.h"
#include "platform/ui/bitbtn.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbimage.h"
#include "platform/ui/dbmemo.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/edit.h"
#include "platform/ui/fonts.h"
#include "platform/ui/groupbox.h"
#include "platform/ui/grid_columns.h"
#include "platform/ui/ime.h"

namespace {

using Main = TFormQorvanbldjxt;
using ui::Align;

// The caption: the window's title, one blank and the credit line.
const char* const kCaption = "安和诊所病历登记管理系统图文版 Z2007.7 病历登记管理软件 版本 Z2007.7";

// --- bands of the client area, in order: top bands stack down from the top
// edge, bottom bands up from the bottom edge (the last is the lowest), the
// middle row takes what remains. Splitters are bands of their own.
struct Band {
    const char* name;
    Align align;
    int size;
};
const Band kBands[] = {
    {"GroupBox1", Align::Top, 65},
    {"DBGridBingren", Align::Top, 64},
    {"DBNavigatorydsj", Align::Top, 25},
    {"Splitter3", Align::Top, 3},
    {"DBGridZhushu", Align::Top, 49},
    {"Splitter1", Align::Top, 3},
    {"DBMemoXbs", Align::Top, 56},
    {"Splitter2", Align::Top, 3},
    {"MiddleRow", Align::Fill, 85},
    {"Splitter6", Align::Bottom, 3},
    {"DBMemoZhengduan", Align::Bottom, 89},
    {"Splitter5", Align::Bottom, 4},
    {"DBMemoZhiliao", Align::Bottom, 92},
    {"Splitter7", Align::Bottom, 3},
    {"DBMemoChufang", Align::Bottom, 59},
    {"Splitter8", Align::Bottom, 3},
    {"DBGridbingli", Align::Bottom, 89},
    {"DBNavigatorBingli", Align::Bottom, 25},
};
// The middle row from left to right.
const Band kMiddleRow[] = {
    {"DBImage1", Align::Left, 105},
    {"Splitter4", Align::Left, 3},
    {"DBMemoJcsj", Align::Fill, 916},
};

// --- input-method settings: a mode and a preferred method, (a) Smart ABC,
// (b) Pinyin, (c) Wubi
const ui::Ime none{};
const ui::Ime closed{ui::Ime::Closed, {}};
const ui::Ime a = ui::imeNamed(ui::ImeName::SmartAbc);
const ui::Ime b = ui::imeNamed(ui::ImeName::Pinyin);
const ui::Ime c = ui::imeNamed(ui::ImeName::Wubi);
const ui::Ime chineseA = ui::imeNamed(ui::ImeName::SmartAbc, ui::Ime::Chinese);
const ui::Ime closedA = ui::imeNamed(ui::ImeName::SmartAbc, ui::Ime::Closed);
const ui::Ime disabledB = ui::imeNamed(ui::ImeName::Pinyin, ui::Ime::Disabled);

// --- grid columns; titles are the fields' display labels, vertically centred
constexpr Qt::Alignment C = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment L = Qt::AlignLeft | Qt::AlignVCenter;

const std::vector<ui::ColumnRow> kPatientColumns = {
    // field      title width read-only input method  pick list
    {"Czrq",     C,    0,    false,    closed},
    {"Id",       C,    0,    false,    closed},
    {"Xm",       C,    0,    false,    a},
    {"Xb",       C,    0,    false,    b,            {"男", "女"}},
    {"Nl",       C,    0,    false,    closed},
    {"Lxdh",     C,    0,    false,    closed},
    {"Fzyysj",   C,    0,    false,    closed},
    {"Sfylxfz",  L,    0,    false,    none,         {"是", "否"}},
    {"Dfhf",     L,    0,    false,    none,         {"按时复诊", "改时再约", "放弃治疗", "无人应答", "电话换号"}},
    {"Txdz",     C,    0,    false,    a},
    {"Gzdw",     C,    0,    false,    a},
    {"Dzyx",     C,    0,    false,    closed},
    {"Jtcy",     L,    0,    false,    a},
};

const std::vector<ui::ColumnRow> kComplaintColumns = {
    {"Zhsu",     L,    997,  false,    none},
};

const std::vector<ui::ColumnRow> kVisitColumns = {
    {"Id",       C,    0,    false,    none},
    {"Brid",     C,    0,    true,     none},
    {"Lzrq",     C,    0,    false,    closed},
    {"Fzyysj",   C,    0,    false,    closed},
    {"Jzys",     C,    0,    false,    none},
    {"Jtcy",     C,    135,  false,    chineseA},
    {"Zhsu",     C,    469,  false,    chineseA},
    {"Bcwz",     C,    0,    false,    a},
    {"Bcjg",     C,    0,    false,    a},
    {"Bcjy",     C,    0,    false,    a},
    {"Sfdybc",   C,    0,    false,    a,            {"是", "否"}},
    {"Liaocheng", C,   0,    false,    closedA},
};

// --- note panes on the current visit
struct NotePane {
    ui::DBMemo* Main::*memo;
    const char* name;
    const char* field;
    const char* hint;
    void (Main::*dblClick)();
};
const NotePane kNotePanes[] = {
    {&Main::DBMemoXbs, "DBMemoXbs", "Xbs", "现病史", &Main::DBMemoXbsDblClick},
    {&Main::DBMemoJcsj, "DBMemoJcsj", "Jcsj", "诊断情况", &Main::DBMemoJcsjDblClick},
    {&Main::DBMemoZhengduan, "DBMemoZhengduan", "Zhengduan", "诊断结果", &Main::DBMemoZhengduanDblClick},
    {&Main::DBMemoZhiliao, "DBMemoZhiliao", "Zhiliao", "治疗", &Main::DBMemoZhiliaoDblClick},
    {&Main::DBMemoChufang, "DBMemoChufang", "Chufang", "处方", &Main::DBMemoChufangDblClick},
};

// --- navigators: every button but Delete; hints in button order, Delete's included
constexpr unsigned kNavigatorButtons = ui::kAllNavButtons & ~(1u << ui::NavDelete);
const char* const kPatientHints[ui::kNavButtons] = {
    "First record/移动到第一位病人", "Prior record/移动到上一位病人",
    "Next record/移动到下一位病人",  "Last record/移动到最后一位病人",
    "Insert record/增加一位病人",    "Delete record/删除当前这位病人",
    "Edit record/编辑现在这位病人",  "Post edit/保存现在这位病人",
    "Cancel edit/放弃修改",          "Refresh data/刷新数据",
};
const char* const kVisitHints[ui::kNavButtons] = {
    "First record/移动到第一条病历", "Prior record/移动到上一条病历",
    "Next record/移动到下一条病历",  "Last record/移动到最后一条病历",
    "Insert record/插入一条新病历",  "Delete record/删除当前这条病历",
    "Edit record/编辑现在这条病历",  "Post edit/保存现在这条病历",
    "Cancel edit/放弃修改",          "Refresh data/刷新数据",
};

QStringList hintsOf(const char* const (&hints)[ui::kNavButtons]) {
    QStringList list;
    for (const char* h : hints) list << QString::fromUtf8(h);
    return list;
}

// --- printing: the button in the lookup group box and the window's keys
struct ButtonDef {
    const char* name;
    int left, top, width, height;
    const char* caption;
};
const ButtonDef kPrintButton = {"BitBtnDayin", 546, 16, 75, 25, "打印(&P)"};
struct PrintKey {
    const char* name;
    QKeySequence keys;
    void (Main::*handler)();
};
const PrintKey kPrintKeys[] = {
    {"ShortcutPrintVisit", QKeySequence(Qt::CTRL | Qt::Key_P), &Main::PrintVisitRecord},
    {"ShortcutPrintPrescription", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), &Main::PrintPrescription},
};

template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

void TFormQorvanbldjxt::buildControls() {
    setWindowTitle(QString::fromUtf8(kCaption));
    setDesignBounds(48, 55, 1024, 720);
    setMaximisedAtStart(true);
    setFont(ui::sansFont(11));

    // Lookup controls, placed inside their group box.
    GroupBox1 = named(new ui::GroupBox(QString::fromUtf8("定位病历"), this), "GroupBox1");
    Label1 = named(new ui::Label(QString::fromUtf8("请输入病历号或姓名:"), GroupBox1), "Label1");
    Label1->setGeometry(16, 24, 137, 13);
    Editblhxm = named(new ui::Edit(GroupBox1), "Editblhxm");
    Editblhxm->setGeometry(160, 16, 155, 21);
    Editblhxm->setToolTip(QString::fromUtf8("请输入病历号或姓名"));
    Editblhxm->setIme(disabledB);
    Editblhxm->onChange = [this] { EditblhxmChange(); };
    Editblhxm->onKeyPress = [this](char16_t key) { EditblhxmKeyPress(key); };
    BitBtnczxm = named(new ui::BitBtn(QString::fromUtf8("查找姓名"), GroupBox1), "BitBtnczxm");
    BitBtnczxm->setGeometry(338, 16, 87, 25);
    BitBtnczxm->onClick = [this] { BitBtnczxmClick(); };
    BitBtnTsfz = named(new ui::BitBtn(QString::fromUtf8("&T提示复诊"), GroupBox1), "BitBtnTsfz");
    BitBtnTsfz->setGeometry(448, 16, 75, 25);
    BitBtnTsfz->onClick = [this] { BitBtnTsfzClick(); };
    // The print button sits in the free space right of the reminder button;
    // P is no other control's accelerator in this window.
    BitBtnDayin = named(new ui::BitBtn(QString::fromUtf8(kPrintButton.caption), GroupBox1), kPrintButton.name);
    BitBtnDayin->setGeometry(kPrintButton.left, kPrintButton.top, kPrintButton.width, kPrintButton.height);
    // No tab stop: the window's tab order stays as it was; Ctrl+P and Alt+P
    // reach it from the keyboard.
    BitBtnDayin->setFocusPolicy(Qt::NoFocus);
    BitBtnDayin->onClick = [this] { PrintVisitRecord(); };
    for (const PrintKey& key : kPrintKeys) {
        auto* shortcut = new QShortcut(key.keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setObjectName(QString::fromLatin1(key.name));
        connect(shortcut, &QShortcut::activated, this,
                [this, handler = key.handler] { ui::guard([this, handler] { (this->*handler)(); }); });
    }

    // Patient grid and navigator. Each grid takes its fonts before its rows:
    // a new row height is given to every row already shown, one by one.
    DBGridBingren = named(new ui::DBGrid(this), "DBGridBingren");
    DBGridBingren->setGridIme(c);
    DBGridBingren->setTitleFont(ui::sansFont(11));
    DBGridBingren->setCellFont(ui::sansFont(13));
    DBGridBingren->setDataSource(DataSourceBingren.get());
    // Every cell of the patient grid, numbers included, reads from the left.
    DBGridBingren->setColumns(ui::columnsOf(kPatientColumns, Qt::AlignLeft | Qt::AlignVCenter));
    DBGridBingren->setToolTip(QString::fromUtf8("病人基本信息"));
    DBGridBingren->onCellClick = [this](const ui::Column& column) { DBGridBingrenCellClick(column); };
    DBGridBingren->onDblClick = [this] { DBGridBingrenDblClick(); };

    DBNavigatorydsj = named(new ui::DBNavigator(this), "DBNavigatorydsj");
    DBNavigatorydsj->setDataSource(DataSourceBingren.get());
    DBNavigatorydsj->setVisibleButtons(kNavigatorButtons);
    DBNavigatorydsj->setHints(hintsOf(kPatientHints));
    DBNavigatorydsj->setShowHints(true);

    // Complaint grid: the current patient's visits, one complaint per row.
    DBGridZhushu = named(new ui::DBGrid(this), "DBGridZhushu");
    DBGridZhushu->setGridIme(chineseA);
    DBGridZhushu->setTitleFont(ui::sansFont(11));
    DBGridZhushu->setCellFont(ui::sansFont(16));
    DBGridZhushu->setDataSource(DataSourceBingli.get());
    DBGridZhushu->setColumns(ui::columnsOf(kComplaintColumns));

    // Note panes, the picture pane and the middle row holding it.
    for (const NotePane& pane : kNotePanes) {
        auto* memo = named(new ui::DBMemo(this), pane.name);
        memo->setDataSource(DataSourceBingli.get());
        memo->setDataField(QString::fromLatin1(pane.field));
        memo->setFont(ui::sansFont(16));
        memo->setScrollBars(ui::DBMemo::Both);
        memo->setWordWrap(true);
        memo->setIme(chineseA);
        memo->setToolTip(QString::fromUtf8(pane.hint));
        memo->onDblClick = [this, handler = pane.dblClick] { (this->*handler)(); };
        this->*pane.memo = memo;
    }
    MiddleRow = named(new QWidget(this), "MiddleRow");
    DBImage1 = named(new ui::DBImage(MiddleRow), "DBImage1");
    DBImage1->setDataSource(DataSourceBingli.get());
    DBImage1->setDataField(QStringLiteral("Ywjl"));
    DBImage1->setFrameStyle(QFrame::Box | QFrame::Plain);
    DBImage1->setFocusPolicy(Qt::StrongFocus);
    DBImage1->setToolTip(QString::fromUtf8("B超缩图"));
    DBImage1->onDblClick = [this] { DBImage1DblClick(); };
    DBMemoJcsj->setParent(MiddleRow);

    // Visit grid and navigator.
    DBGridbingli = named(new ui::DBGrid(this), "DBGridbingli");
    DBGridbingli->setGridIme(c);
    DBGridbingli->setTitleFont(ui::sansFont(11));
    DBGridbingli->setCellFont(ui::sansFont(13));
    DBGridbingli->setDataSource(DataSourceBingli.get());
    DBGridbingli->setColumns(ui::columnsOf(kVisitColumns));
    DBGridbingli->setToolTip(QString::fromUtf8("病历"));
    DBGridbingli->onCellClick = [this](const ui::Column& column) { DBGridbingliCellClick(column); };
    DBGridbingli->onDblClick = [this] { DBGridbingliDblClick(); };

    DBNavigatorBingli = named(new ui::DBNavigator(this), "DBNavigatorBingli");
    DBNavigatorBingli->setDataSource(DataSourceBingli.get());
    DBNavigatorBingli->setVisibleButtons(kNavigatorButtons);
    DBNavigatorBingli->setHints(hintsOf(kVisitHints));
    DBNavigatorBingli->setShowHints(true);

    // The bands, as the tables lay them out.
    auto place = [](ui::BandLayout* layout, QWidget* owner, const auto& rows) {
        for (const Band& band : rows) {
            const QString name = QString::fromLatin1(band.name);
            if (name.startsWith(QLatin1String("Splitter"))) {
                layout->addSplitter(band.align, band.size)->setObjectName(name);
            } else {
                layout->addBand(owner->findChild<QWidget*>(name), band.align, band.size);
            }
        }
    };
    auto* middle = new ui::BandLayout(MiddleRow);
    middle->setContentsMargins(0, 0, 0, 0);
    place(middle, MiddleRow, kMiddleRow);
    bands_ = new ui::BandLayout(this);
    bands_->setContentsMargins(0, 0, 0, 0);
    place(bands_, this, kBands);
    const struct {
        ui::Splitter* Main::*member;
        const char* name;
    } splitters[] = {
        {&Main::Splitter1, "Splitter1"}, {&Main::Splitter2, "Splitter2"}, {&Main::Splitter3, "Splitter3"},
        {&Main::Splitter4, "Splitter4"}, {&Main::Splitter5, "Splitter5"}, {&Main::Splitter6, "Splitter6"},
        {&Main::Splitter7, "Splitter7"}, {&Main::Splitter8, "Splitter8"},
    };
    for (const auto& s : splitters) this->*s.member = findChild<ui::Splitter*>(QString::fromLatin1(s.name));

    // Tab order; the patient grid, first in it, has the focus at start.
    QWidget* const tabOrder[] = {DBGridBingren,   DBNavigatorBingli, Editblhxm,     BitBtnczxm,
                                 BitBtnTsfz,      DBMemoXbs,         DBMemoJcsj,    DBMemoZhengduan,
                                 DBMemoZhiliao,   DBNavigatorydsj,   DBGridbingli,  DBGridZhushu,
                                 DBImage1,        DBMemoChufang};
    // The navigators' buttons take no focus, so the chain runs past them.
    QWidget* previous = nullptr;
    for (QWidget* control : tabOrder) {
        if (control->focusPolicy() == Qt::NoFocus) continue;
        if (previous) setTabOrder(previous, control);
        previous = control;
    }
    DBGridBingren->setFocus(Qt::OtherFocusReason);
}
