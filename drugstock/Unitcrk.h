// The drug stock program's main window: its store (tables, links, data
// sources, the locate query), the table handlers that call the booking rules
// (Unitcrk_rules), the window's controls and the search.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "drugstock/Unitcrk_rules.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"
#include "platform/data/query.h"
#include "platform/data/session.h"
#include "platform/data/table.h"
#include "platform/ui/form.h"

class QGroupBox;
class TFormcxjg;
class QTimer;
class QWidget;

namespace ui {
class BitBtn;
class CheckBox;
class DBGrid;
class DBNavigator;
class Edit;
class StatusBar;
}  // namespace ui

struct SearchSelection;
namespace print {
class Document;
}

class TFormcrk : public ui::Form {
public:
    // The fixed data directory, taken under the home folder.
    static std::string defaultDataDir();

    // Builds the window and opens its store in `dataDir`; any failure to
    // open throws (the window is not usable then).
    TFormcrk(QWidget* owner, const std::string& dataDir);
    // The same over `dataDir` alone, as the tests build it.
    explicit TFormcrk(const std::string& dataDir = defaultDataDir(), QWidget* owner = nullptr);
    ~TFormcrk() override;

    // --- store ---
    std::unique_ptr<data::Session> session;
    // Data sources come before the datasets so that they outlive them.
    data::DataSource DataSourcekucun, DataSourcegongyingshang, DataSourceruku, DataSourcechuku,
        DataSourceDingWei;
    std::unique_ptr<data::Table> Tablekucun, Tablegongyingshang, Tableruku, Tablechuku;
    std::unique_ptr<data::Query> QueryDingWei;

    data::Field *TablekucunBianma = nullptr, *TablekucunPingming = nullptr,
                *TablekucunGuige = nullptr, *TablekucunChangjia = nullptr,
                *TablekucunPihao = nullptr, *TablekucunKucun = nullptr,
                *TablekucunRukuzs = nullptr, *TablekucunChukuzs = nullptr,
                *TablekucunRukuzje = nullptr, *TablekucunChukuzje = nullptr,
                *TablekucunPjrkj = nullptr, *TablekucunPjckj = nullptr,
                *TablekucunBeizhu = nullptr;
    data::Field *TablegongyingshangGysbianma = nullptr, *TablegongyingshangGysmc = nullptr,
                *TablegongyingshangLxr = nullptr, *TablegongyingshangLxdh = nullptr,
                *TablegongyingshangDizhi = nullptr, *TablegongyingshangBz = nullptr;
    data::Field *TablerukuRkdbianhao = nullptr, *TablerukuBianma = nullptr,
                *TablerukuGysbianma = nullptr, *TablerukuRkriqi = nullptr,
                *TablerukuRkshuliang = nullptr, *TablerukuRkdanjia = nullptr,
                *TablerukuRkbz = nullptr;
    data::Field *TablechukuCkdbianhao = nullptr, *TablechukuBianma = nullptr,
                *TablechukuKehubianma = nullptr, *TablechukuCkriqi = nullptr,
                *TablechukuCkshuliang = nullptr, *TablechukuCkdanjia = nullptr,
                *TablechukuCkbz = nullptr;

    // --- controls (owned by the window) ---
    QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr, *GroupBox3 = nullptr,
              *GroupBox4 = nullptr, *GroupBox5 = nullptr;
    QWidget *Splitter1 = nullptr, *Splitter2 = nullptr, *Splitter3 = nullptr,
            *Splitter4 = nullptr;
    ui::DBNavigator* DBNavigator1 = nullptr;
    ui::Edit* EditBM = nullptr;
    ui::BitBtn *BitBtnDWKC = nullptr, *BitBtnDWGYS = nullptr, *BitBtnDwrk = nullptr,
               *BitBtnDwck = nullptr;
    ui::CheckBox *CheckBoxQXRKXX = nullptr, *CheckBoxQXCKXX = nullptr;
    ui::BitBtn* BitBtnDayin = nullptr;
    ui::DBGrid *DBGrid1 = nullptr, *DBGrid2 = nullptr, *DBGrid3 = nullptr, *DBGrid4 = nullptr;
    ui::StatusBar* StatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;
    // The search result window, made by the first search that has rows and
    // shown again by every later one; hidden in between.
    TFormcxjg* Formcxjg = nullptr;

    // --- booking rules (each calls the rules object) ---
    void TablekucunAfterInsert(data::Dataset& Sender);
    void TablekucunBeforePost(data::Dataset& Sender);
    void TablerukuAfterInsert(data::Dataset& Sender);
    void TablechukuAfterInsert(data::Dataset& Sender);
    void TablechukuBeforePost(data::Dataset& Sender);
    void TablerukuBeforeEdit(data::Dataset& Sender);
    void TablechukuBeforeEdit(data::Dataset& Sender);
    void TablerukuAfterPost(data::Dataset& Sender);
    void TablechukuAfterPost(data::Dataset& Sender);

    // --- window ---
    void DBGrid1Enter(QWidget* Sender);
    void DBGrid2Enter(QWidget* Sender);
    void DBGrid3Enter(QWidget* Sender);
    void DBGrid4Enter(QWidget* Sender);
    void CheckBoxQXRKXXClick(QWidget* Sender);
    void CheckBoxQXCKXXClick(QWidget* Sender);
    void Timer1Timer(QObject* Sender);

    // --- search ---
    void EditBMChange(QWidget* Sender);
    void BitBtnDWKCClick(QWidget* Sender);
    void BitBtnDWGYSClick(QWidget* Sender);
    void BitBtnDwrkClick(QWidget* Sender);
    void BitBtnDwckClick(QWidget* Sender);

    // --- printing, each shown in the print preview ---
    // Ctrl+P and BitBtnDayin: every drug's stock and its value, in code order.
    void PrintStockList();
    // Ctrl+Shift+P: the stock-in and stock-out rows with a running stock, of
    // the current drug, or of every drug while a show-all box is checked.
    void PrintLedger();
    std::unique_ptr<print::Document> stockListDocument();
    std::unique_ptr<print::Document> ledgerDocument(bool allDrugs);

    // A pending row is posted (its rules included) before the window closes;
    // when that fails the window stays open.
    bool canClose() override;

private:
    // Over the tables above; declared after them, so it goes first.
    std::unique_ptr<BookingRules> bookingRules;

    // Writes every pending row as leaving it would (stock rows first).
    void finishPendingRows();
    void buildStore(const std::string& dir);
    void bindFields();
    void buildWindow();
    // The box trimmed and written back (its change handling runs inside).
    std::string trimBox();
    // One locate button's search over its table with its selection.
    void search(data::DataSource* source, data::Table& table, const SearchSelection& selection);
};

// The program's one main window.
extern TFormcrk* Formcrk;
