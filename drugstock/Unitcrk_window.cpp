// The main window's layout, kept as data: bands, the command strip, the grid
// columns, the navigator's hints and the status panels. Below the tables,
// the handlers that retarget the navigator, switch the show-all boxes and
// refresh the status bar.
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <vector>

#include "drugstock/Unitcrk.h"
#include "platform/ui/application.h"
#include "platform/ui/bandlayout.h"
#include "platform/ui/bitbtn.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/edit.h"
#include "platform/ui/fonts.h"
#include "platform/ui/grid_columns.h"
#include "platform/ui/groupbox.h"
#include "platform/ui/ime.h"
#include "platform/ui/statusbar.h"

namespace {

const QString kCaption = QStringLiteral("安和诊所药品管理软件  Z2007.7  药品管理软件 Z2007.7 版");

const QString kWubi = ui::imeName(ui::ImeName::Wubi);

// The stacked parts of the window, top to bottom; the last box fills.
struct BandDef {
    QGroupBox* TFormcrk::*box;
    QWidget* TFormcrk::*splitter;  // below the box (nullptr for the last)
    const char* name;
    const char* splitterName;
    const char* caption;
    int height;  // 0: fills what is left
};
const BandDef kBands[] = {
    {&TFormcrk::GroupBox1, &TFormcrk::Splitter1, "GroupBox1", "Splitter1", "操作指令", 57},
    {&TFormcrk::GroupBox2, &TFormcrk::Splitter2, "GroupBox2", "Splitter2", "库存信息", 157},
    {&TFormcrk::GroupBox3, &TFormcrk::Splitter3, "GroupBox3", "Splitter3", "供应商/客户信息", 149},
    {&TFormcrk::GroupBox4, &TFormcrk::Splitter4, "GroupBox4", "Splitter4", "入库信息", 141},
    {&TFormcrk::GroupBox5, nullptr, "GroupBox5", nullptr, "出库信息", 0},
};
constexpr int kStatusBarHeight = 19;
const std::vector<int> kPanelWidths = {150, 150, 150, 150, 150, 250};

// The command strip, positions inside GroupBox1, in tab order.
struct StripDef {
    const char* name;
    int left, top, width, height;
    const char* caption;
    const char* hint;
};
const StripDef kNavigatorDef = {"DBNavigator1", 16, 24, 240, 25, "", ""};
const StripDef kEditDef = {"EditBM", 296, 24, 121, 21, "", "请输入您要查询的编码或名称"};
const StripDef kDWKC = {"BitBtnDWKC", 432, 24, 137, 25, "&K定位库存", "定位库存材料编码"};
const StripDef kDWGYS = {"BitBtnDWGYS", 576, 24, 105, 25, "&G定位供应商", "定位供应商"};
const StripDef kQXRK = {"CheckBoxQXRKXX", 920, 16, 73, 17, "全显入库", "全显入库信息"};
const StripDef kQXCK = {"CheckBoxQXCKXX", 920, 38, 73, 17, "全显出库", "全显出库信息"};
const StripDef kDwrk = {"BitBtnDwrk", 688, 24, 105, 25, "&G定位入库", "定位入库"};
const StripDef kDwck = {"BitBtnDwck", 800, 24, 105, 25, "&G定位出库", "定位出库"};
// The print button, in the one free space of the strip at its design width:
// the gap between the navigator and the code box, which its caption fills.
const StripDef kDayin = {"BitBtnDayin", 257, 24, 38, 25, "打印(&P)", "打印库存清单"};
// The window's print keys.
struct PrintKey {
    const char* name;
    QKeySequence keys;
    void (TFormcrk::*handler)();
};
const PrintKey kPrintKeys[] = {
    {"ShortcutPrintStockList", QKeySequence(Qt::CTRL | Qt::Key_P), &TFormcrk::PrintStockList},
    {"ShortcutPrintLedger", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), &TFormcrk::PrintLedger},
};

const char* const kNavigatorHints[ui::kNavButtons] = {
    "First record/移动到第一条记录", "Prior record/移动到上一条记录",
    "Next record/移动到下一条记录",  "Last record/移动到最后一条记录",
    "Insert record/插入一条新记录",  "Delete record/删除当前记录",
    "Edit record/编辑当前记录",      "Post edit/保存修改",
    "Cancel edit/放弃修改",          "Refresh data/刷新数据",
};

// Grid columns. Input method off closes it while the column is selected;
// Chinese opens it in Chinese mode with Smart ABC.
constexpr Qt::Alignment C = Qt::AlignHCenter;
constexpr Qt::Alignment L = Qt::AlignLeft;
const ui::Ime Off{ui::Ime::Closed, {}};
const ui::Ime Chinese = ui::imeNamed(ui::ImeName::SmartAbc, ui::Ime::Chinese);

const std::vector<ui::ColumnRow> kDrugColumns = {
    // field       title width read-only input method
    {"Bianma",     C,    0,    false,    Off},
    {"Pingming",   C,    0,    false,    Chinese},
    {"Guige",      C,    174,  false,    Chinese},
    {"Changjia",   L,    0,    false,    Chinese},
    {"Pihao",      L,    0,    false,    Off},
    {"Kucun",      C,    0,    true,     Off},
    {"Rukuzs",     C,    0,    true,     Off},
    {"Chukuzs",    C,    0,    true,     Off},
    {"Rukuzje",    C,    0,    true,     Off},
    {"Chukuzje",   C,    0,    true,     Off},
    {"Pjrkj",      C,    0,    true,     Off},
    {"Pjckj",      C,    0,    true,     Off},
    {"Beizhu",     C,    0,    false,    Chinese},
};
const std::vector<ui::ColumnRow> kPartnerColumns = {
    {"Gysbianma",  C,    0,    false,    Off},
    {"Gysmc",      C,    0,    false,    Chinese},
    {"Lxr",        C,    0,    false,    Chinese},
    {"Lxdh",       C,    0,    false,    Off},
    {"Dizhi",      C,    0,    false,    Chinese},
    {"Bz",         C,    267,  false,    Chinese},
};
const std::vector<ui::ColumnRow> kStockInColumns = {
    {"Rkdbianhao", C,    0,    false,    Off},
    {"Bianma",     C,    0,    true,     Off},
    {"Gysbianma",  C,    0,    true,     Off},
    {"Rkriqi",     C,    0,    false,    Off},
    {"Rkshuliang", C,    0,    false,    Off},
    {"Rkdanjia",   C,    0,    false,    Off},
    {"Rkbz",       C,    581,  false,    Chinese},
};
const std::vector<ui::ColumnRow> kStockOutColumns = {
    {"Ckdbianhao", C,    0,    false,    Off},
    {"Bianma",     C,    0,    true,     Off},
    {"Kehubianma", L,    0,    false,    Off},
    {"Ckriqi",     C,    0,    false,    Off},
    {"Ckshuliang", C,    0,    false,    Off},
    {"Ckdanjia",   C,    0,    false,    Off},
    {"Ckbz",       C,    584,  false,    Chinese},
};

struct GridDef {
    ui::DBGrid* TFormcrk::*grid;
    QGroupBox* TFormcrk::*box;
    data::DataSource TFormcrk::*source;
    const char* name;
    const char* hint;
    const std::vector<ui::ColumnRow>* columns;
    void (TFormcrk::*onEnter)(QWidget*);
};
const GridDef kGrids[] = {
    {&TFormcrk::DBGrid1, &TFormcrk::GroupBox2, &TFormcrk::DataSourcekucun, "DBGrid1", "库存信息",
     &kDrugColumns, &TFormcrk::DBGrid1Enter},
    {&TFormcrk::DBGrid2, &TFormcrk::GroupBox3, &TFormcrk::DataSourcegongyingshang, "DBGrid2",
     "供应商信息", &kPartnerColumns, &TFormcrk::DBGrid2Enter},
    {&TFormcrk::DBGrid3, &TFormcrk::GroupBox4, &TFormcrk::DataSourceruku, "DBGrid3", "入库信息",
     &kStockInColumns, &TFormcrk::DBGrid3Enter},
    {&TFormcrk::DBGrid4, &TFormcrk::GroupBox5, &TFormcrk::DataSourcechuku, "DBGrid4", "出库信息",
     &kStockOutColumns, &TFormcrk::DBGrid4Enter},
};

// The status panels: prefix and the field shown after it.
struct PanelDef {
    const char* prefix;
    data::Field* TFormcrk::*field;
    std::unique_ptr<data::Table> TFormcrk::*table;
};
const PanelDef kPanels[] = {
    {"药品编码：", &TFormcrk::TablekucunBianma, &TFormcrk::Tablekucun},
    {"客户编码：", &TFormcrk::TablegongyingshangGysbianma, &TFormcrk::Tablegongyingshang},
    {"入库单号：", &TFormcrk::TablerukuRkdbianhao, &TFormcrk::Tableruku},
    {"出库单号：", &TFormcrk::TablechukuCkdbianhao, &TFormcrk::Tablechuku},
    {"库存量：", &TFormcrk::TablekucunKucun, &TFormcrk::Tablekucun},
    {"药品名称：", &TFormcrk::TablekucunPingming, &TFormcrk::Tablekucun},
};

// The visible button sets of the grids: all but Delete, or all ten.
constexpr unsigned kWithoutDelete = ui::kAllNavButtons & ~(1u << ui::NavDelete);  // 991

template <class W>
W* placed(QWidget* parent, const StripDef& s, W* w) {
    w->setParent(parent);
    w->setObjectName(QString::fromLatin1(s.name));
    w->setGeometry(s.left, s.top, s.width, s.height);
    w->setToolTip(QString::fromUtf8(s.hint));
    return w;
}

}  // namespace

void TFormcrk::buildWindow() {
    setObjectName(QStringLiteral("Formcrk"));
    setWindowTitle(kCaption);
    setFont(ui::sansFont(11));
    setDesignBounds(16, 87, 1032, 746);
    setMaximisedAtStart(true);

    auto* bands = new ui::BandLayout(this);
    for (const BandDef& b : kBands) {
        auto* box = new ui::GroupBox(QString::fromUtf8(b.caption), this);
        box->setObjectName(QString::fromLatin1(b.name));
        this->*b.box = box;
        if (b.height == 0) {
            bands->addBand(box, ui::Align::Fill);
        } else {
            bands->addBand(box, ui::Align::Top, b.height);
            ui::Splitter* splitter = bands->addSplitter(ui::Align::Top, 3);
            splitter->setObjectName(QString::fromLatin1(b.splitterName));
            this->*b.splitter = splitter;
        }
    }
    StatusBar1 = new ui::StatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setPanels(kPanelWidths);
    bands->addBand(StatusBar1, ui::Align::Bottom, kStatusBarHeight);

    // The command strip, created in the order that decides which control an
    // accelerator shared by several captions presses.
    DBNavigator1 = placed(GroupBox1, kNavigatorDef, new ui::DBNavigator);
    DBNavigator1->setDataSource(&DataSourcekucun);
    DBNavigator1->setVisibleButtons(ui::kAllNavButtons);
    QStringList hints;
    for (const char* h : kNavigatorHints) hints << QString::fromUtf8(h);
    DBNavigator1->setHints(hints);
    DBNavigator1->setShowHints(true);
    DBNavigator1->setConfirmDelete(true);
    DBNavigator1->setFocusPolicy(Qt::NoFocus);

    EditBM = placed(GroupBox1, kEditDef, new ui::Edit);
    EditBM->setIme({ui::Ime::Closed, kWubi});
    EditBM->onChange = [this] { EditBMChange(EditBM); };

    auto button = [this](const StripDef& s, void (TFormcrk::*click)(QWidget*)) {
        auto* b = placed(GroupBox1, s, new ui::BitBtn(QString::fromUtf8(s.caption)));
        b->onClick = [this, b, click] { (this->*click)(b); };
        return b;
    };
    auto checkBox = [this](const StripDef& s, void (TFormcrk::*click)(QWidget*)) {
        auto* c = placed(GroupBox1, s, new ui::CheckBox(QString::fromUtf8(s.caption)));
        c->setChecked(false);
        c->onClick = [this, c, click] { (this->*click)(c); };
        return c;
    };
    BitBtnDWKC = button(kDWKC, &TFormcrk::BitBtnDWKCClick);
    BitBtnDWGYS = button(kDWGYS, &TFormcrk::BitBtnDWGYSClick);
    CheckBoxQXRKXX = checkBox(kQXRK, &TFormcrk::CheckBoxQXRKXXClick);
    CheckBoxQXCKXX = checkBox(kQXCK, &TFormcrk::CheckBoxQXCKXXClick);
    BitBtnDwrk = button(kDwrk, &TFormcrk::BitBtnDwrkClick);
    BitBtnDwck = button(kDwck, &TFormcrk::BitBtnDwckClick);
    // Created last, so that it takes no accelerator letter from the others.
    BitBtnDayin = placed(GroupBox1, kDayin, new ui::BitBtn(QString::fromUtf8(kDayin.caption)));
    // No tab stop: the strip's tab order stays as it was; Ctrl+P and Alt+P
    // reach it from the keyboard.
    BitBtnDayin->setFocusPolicy(Qt::NoFocus);
    BitBtnDayin->onClick = [this] { PrintStockList(); };
    for (const PrintKey& key : kPrintKeys) {
        auto* shortcut = new QShortcut(key.keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setObjectName(QString::fromLatin1(key.name));
        connect(shortcut, &QShortcut::activated, this,
                [this, handler = key.handler] { ui::guard([this, handler] { (this->*handler)(); }); });
    }

    const QFont titleFont = ui::sansFont(11);
    for (const GridDef& g : kGrids) {
        QGroupBox* box = this->*g.box;
        auto* fill = new QVBoxLayout(box);
        fill->setContentsMargins(2, 0, 2, 2);
        auto* grid = new ui::DBGrid(box);
        fill->addWidget(grid);
        grid->setObjectName(QString::fromLatin1(g.name));
        grid->setToolTip(QString::fromUtf8(g.hint));
        grid->setTitleFont(titleFont);
        grid->setGridIme({ui::Ime::Unchanged, kWubi});
        grid->setColumns(ui::columnsOf(*g.columns));
        grid->setDataSource(&(this->*g.source));
        const auto enter = g.onEnter;
        grid->onEnter = [this, grid, enter] { (this->*enter)(grid); };
        this->*g.grid = grid;
    }

    QWidget::setTabOrder(EditBM, BitBtnDWKC);
    QWidget::setTabOrder(BitBtnDWKC, BitBtnDWGYS);
    QWidget::setTabOrder(BitBtnDWGYS, CheckBoxQXRKXX);
    QWidget::setTabOrder(CheckBoxQXRKXX, CheckBoxQXCKXX);
    QWidget::setTabOrder(CheckBoxQXCKXX, BitBtnDwrk);
    QWidget::setTabOrder(BitBtnDwrk, BitBtnDwck);
    QWidget::setTabOrder(BitBtnDwck, DBGrid1);
    QWidget::setTabOrder(DBGrid1, DBGrid2);
    QWidget::setTabOrder(DBGrid2, DBGrid3);
    QWidget::setTabOrder(DBGrid3, DBGrid4);
    // The first tab stop has the focus when the window is first shown.
    EditBM->setFocus();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { ui::guard([this] { Timer1Timer(Timer1); }); });
    Timer1->start();
}

// --- navigator retargeting ---

void TFormcrk::DBGrid1Enter(QWidget*) {
    DBNavigator1->setDataSource(&DataSourcekucun);
    DBNavigator1->setVisibleButtons(kWithoutDelete);
}
void TFormcrk::DBGrid2Enter(QWidget*) {
    DBNavigator1->setDataSource(&DataSourcegongyingshang);
    DBNavigator1->setVisibleButtons(kWithoutDelete);
}
void TFormcrk::DBGrid3Enter(QWidget*) {
    DBNavigator1->setDataSource(&DataSourceruku);
    DBNavigator1->setVisibleButtons(ui::kAllNavButtons);
}
void TFormcrk::DBGrid4Enter(QWidget*) {
    DBNavigator1->setDataSource(&DataSourcechuku);
    DBNavigator1->setVisibleButtons(ui::kAllNavButtons);
}

// --- show-all boxes: detaching a link shows every row of the table ---

void TFormcrk::CheckBoxQXRKXXClick(QWidget*) {
    Tableruku->setMasterSource(CheckBoxQXRKXX->isChecked() ? nullptr : &DataSourcekucun);
}
void TFormcrk::CheckBoxQXCKXXClick(QWidget*) {
    Tablechuku->setMasterSource(CheckBoxQXCKXX->isChecked() ? nullptr : &DataSourcekucun);
}

// --- status bar ---

void TFormcrk::Timer1Timer(QObject*) {
    for (int i = 0; i < static_cast<int>(std::size(kPanels)); ++i) {
        const PanelDef& p = kPanels[i];
        const data::Table& table = *(this->*p.table);
        const std::string value = table.isEmpty() ? std::string() : (this->*p.field)->asString();
        const QString text = QString::fromUtf8(p.prefix) + QString::fromStdString(value);
        if (StatusBar1->panelText(i) != text) StatusBar1->setPanelText(i, text);
    }
}

// --- closing ---

bool TFormcrk::canClose() {
    // Stock rows first: their bookings go into the drug row, which is then
    // finished last. An error keeps the window open (the base class shows it).
    // Text still open in a grid cell belongs to the row as well: finishing a
    // pending row has the controls write it first.
    for (data::Table* t : {Tableruku.get(), Tablechuku.get(), Tablegongyingshang.get(),
                           Tablekucun.get()})
        t->checkBrowseMode();
    return true;
}
