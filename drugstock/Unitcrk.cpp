// The main window's store: tables, links, data sources and the locate query,
// opened in the order the rest of the program relies on, and the table
// handlers, which leave the work to the booking rules.
#include "drugstock/Unitcrk.h"

#include <QTimer>
#include <QWidget>

#include "drugstock/drugstock_tables.h"
#include "platform/store/value.h"
#include "platform/ui/bitbtn.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edit.h"
#include "platform/ui/store_status.h"

TFormcrk* Formcrk = nullptr;

namespace {

// Where each field object is found: its table and its field name. A field
// named here that the table lacks fails the open.
struct FieldBinding {
    data::Field* TFormcrk::*member;
    std::unique_ptr<data::Table> TFormcrk::*table;
    const char* name;
};

constexpr FieldBinding kFields[] = {
    {&TFormcrk::TablekucunBianma, &TFormcrk::Tablekucun, "Bianma"},
    {&TFormcrk::TablekucunPingming, &TFormcrk::Tablekucun, "Pingming"},
    {&TFormcrk::TablekucunGuige, &TFormcrk::Tablekucun, "Guige"},
    {&TFormcrk::TablekucunChangjia, &TFormcrk::Tablekucun, "Changjia"},
    {&TFormcrk::TablekucunPihao, &TFormcrk::Tablekucun, "Pihao"},
    {&TFormcrk::TablekucunKucun, &TFormcrk::Tablekucun, "Kucun"},
    {&TFormcrk::TablekucunRukuzs, &TFormcrk::Tablekucun, "Rukuzs"},
    {&TFormcrk::TablekucunChukuzs, &TFormcrk::Tablekucun, "Chukuzs"},
    {&TFormcrk::TablekucunRukuzje, &TFormcrk::Tablekucun, "Rukuzje"},
    {&TFormcrk::TablekucunChukuzje, &TFormcrk::Tablekucun, "Chukuzje"},
    {&TFormcrk::TablekucunPjrkj, &TFormcrk::Tablekucun, "Pjrkj"},
    {&TFormcrk::TablekucunPjckj, &TFormcrk::Tablekucun, "Pjckj"},
    {&TFormcrk::TablekucunBeizhu, &TFormcrk::Tablekucun, "Beizhu"},
    {&TFormcrk::TablegongyingshangGysbianma, &TFormcrk::Tablegongyingshang, "Gysbianma"},
    {&TFormcrk::TablegongyingshangGysmc, &TFormcrk::Tablegongyingshang, "Gysmc"},
    {&TFormcrk::TablegongyingshangLxr, &TFormcrk::Tablegongyingshang, "Lxr"},
    {&TFormcrk::TablegongyingshangLxdh, &TFormcrk::Tablegongyingshang, "Lxdh"},
    {&TFormcrk::TablegongyingshangDizhi, &TFormcrk::Tablegongyingshang, "Dizhi"},
    {&TFormcrk::TablegongyingshangBz, &TFormcrk::Tablegongyingshang, "Bz"},
    {&TFormcrk::TablerukuRkdbianhao, &TFormcrk::Tableruku, "Rkdbianhao"},
    {&TFormcrk::TablerukuBianma, &TFormcrk::Tableruku, "Bianma"},
    {&TFormcrk::TablerukuGysbianma, &TFormcrk::Tableruku, "Gysbianma"},
    {&TFormcrk::TablerukuRkriqi, &TFormcrk::Tableruku, "Rkriqi"},
    {&TFormcrk::TablerukuRkshuliang, &TFormcrk::Tableruku, "Rkshuliang"},
    {&TFormcrk::TablerukuRkdanjia, &TFormcrk::Tableruku, "Rkdanjia"},
    {&TFormcrk::TablerukuRkbz, &TFormcrk::Tableruku, "Rkbz"},
    {&TFormcrk::TablechukuCkdbianhao, &TFormcrk::Tablechuku, "Ckdbianhao"},
    {&TFormcrk::TablechukuBianma, &TFormcrk::Tablechuku, "Bianma"},
    {&TFormcrk::TablechukuKehubianma, &TFormcrk::Tablechuku, "Kehubianma"},
    {&TFormcrk::TablechukuCkriqi, &TFormcrk::Tablechuku, "Ckriqi"},
    {&TFormcrk::TablechukuCkshuliang, &TFormcrk::Tablechuku, "Ckshuliang"},
    {&TFormcrk::TablechukuCkdanjia, &TFormcrk::Tablechuku, "Ckdanjia"},
    {&TFormcrk::TablechukuCkbz, &TFormcrk::Tablechuku, "Ckbz"},
};

const store::TableDecl& tableDecl(const store::ProgramDecl& program, const char* fileName) {
    const store::TableDecl* decl = program.findTable(fileName);
    if (!decl) throw store::Error(std::string("Table '") + fileName + "' is not declared.");
    return *decl;
}

// Binds a table's events to the window's handlers.
data::Handler handler(TFormcrk* form, void (TFormcrk::*rule)(data::Dataset&)) {
    return [form, rule](data::Dataset& ds) { (form->*rule)(ds); };
}

}  // namespace

std::string TFormcrk::defaultDataDir() { return store::homeDirFor(drugstockDecl().windowsDir); }

TFormcrk::TFormcrk(QWidget* owner, const std::string& dataDir) : ui::Form(owner) {
    buildStore(dataDir);
    buildWindow();
}

TFormcrk::TFormcrk(const std::string& dataDir, QWidget* owner) : TFormcrk(owner, dataDir) {}

TFormcrk::~TFormcrk() {
    if (Formcrk == this) Formcrk = nullptr;
    // Controls go first, while the data sources they follow still exist; the
    // tables then close, dropping whatever is still pending.
    if (Timer1) Timer1->stop();
    const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : children) delete w;
    for (data::Dataset* ds : {static_cast<data::Dataset*>(QueryDingWei.get()),
                              static_cast<data::Dataset*>(Tablechuku.get()),
                              static_cast<data::Dataset*>(Tableruku.get()),
                              static_cast<data::Dataset*>(Tablegongyingshang.get()),
                              static_cast<data::Dataset*>(Tablekucun.get())}) {
        if (ds) ds->close();
    }
}

void TFormcrk::buildStore(const std::string& dir) {
    const store::ProgramDecl& program = drugstockDecl();
    session = data::Session::open(dir);
    ui::watchStore(session->db());

    Tablekucun = std::make_unique<data::Table>(*session, tableDecl(program, "kucun.db"));
    Tablegongyingshang =
        std::make_unique<data::Table>(*session, tableDecl(program, "gongyingshang.db"));
    Tableruku = std::make_unique<data::Table>(*session, tableDecl(program, "ruku.DB"));
    Tablechuku = std::make_unique<data::Table>(*session, tableDecl(program, "chuku.db"));
    QueryDingWei = std::make_unique<data::Query>(*session);
    bookingRules =
        std::make_unique<BookingRules>(*Tablekucun, *Tablegongyingshang, *Tableruku, *Tablechuku);

    DataSourcekucun.setDataset(Tablekucun.get());
    DataSourcegongyingshang.setDataset(Tablegongyingshang.get());
    DataSourceruku.setDataset(Tableruku.get());
    DataSourcechuku.setDataset(Tablechuku.get());
    DataSourceDingWei.setDataset(QueryDingWei.get());

    Tableruku->setIndexName("rukuclbm");
    Tableruku->setMasterFields("Bianma");
    Tableruku->setMasterSource(&DataSourcekucun);
    Tablechuku->setIndexName("chukuclbm");
    Tablechuku->setMasterFields("Bianma");
    Tablechuku->setMasterSource(&DataSourcekucun);
    // A booking reckons a row's difference from its code, quantity, price and
    // remark as the edit read them: an edit of any of them is refused when
    // another copy changed one of them meanwhile, rather than merged.
    Tableruku->addCheckedTogether({"Bianma", "Rkshuliang", "Rkdanjia", "Rkbz"});
    Tablechuku->addCheckedTogether({"Bianma", "Ckshuliang", "Ckdanjia", "Ckbz"});

    Tablekucun->afterInsert = handler(this, &TFormcrk::TablekucunAfterInsert);
    Tablekucun->beforePost = handler(this, &TFormcrk::TablekucunBeforePost);
    Tableruku->afterInsert = handler(this, &TFormcrk::TablerukuAfterInsert);
    Tableruku->beforeEdit = handler(this, &TFormcrk::TablerukuBeforeEdit);
    Tableruku->afterPost = handler(this, &TFormcrk::TablerukuAfterPost);
    Tablechuku->afterInsert = handler(this, &TFormcrk::TablechukuAfterInsert);
    Tablechuku->beforeEdit = handler(this, &TFormcrk::TablechukuBeforeEdit);
    Tablechuku->beforePost = handler(this, &TFormcrk::TablechukuBeforePost);
    Tablechuku->afterPost = handler(this, &TFormcrk::TablechukuAfterPost);

    // A placeholder selection until the first search replaces it: the
    // pattern is bound like every search text and holds no wildcard.
    const std::string kucun = Tablekucun->decl().sqlName();
    QueryDingWei->setSql("SELECT Bianma, Guige, Pingming FROM " + kucun + " WHERE Bianma LIKE ?1");
    QueryDingWei->setParams({store::Value("yp")});

    Tablekucun->open();
    Tablegongyingshang->open();
    Tableruku->open();
    Tablechuku->open();
    QueryDingWei->open();
    bindFields();
}

void TFormcrk::bindFields() {
    for (const FieldBinding& b : kFields) this->*b.member = &(this->*b.table)->fieldByName(b.name);
}

// --- table handlers ---

void TFormcrk::TablekucunAfterInsert(data::Dataset&) { bookingRules->fillNewDrug(); }
void TFormcrk::TablekucunBeforePost(data::Dataset&) { bookingRules->reckonAverages(); }
void TFormcrk::TablerukuAfterInsert(data::Dataset&) { bookingRules->fillNewStockIn(); }
void TFormcrk::TablechukuAfterInsert(data::Dataset&) { bookingRules->fillNewStockOut(); }
void TFormcrk::TablechukuBeforePost(data::Dataset&) { bookingRules->takeCustomer(); }
void TFormcrk::TablerukuBeforeEdit(data::Dataset&) {
    bookingRules->takeSnapshot(BookingRules::Side::StockIn);
}
void TFormcrk::TablechukuBeforeEdit(data::Dataset&) {
    bookingRules->takeSnapshot(BookingRules::Side::StockOut);
}
void TFormcrk::TablerukuAfterPost(data::Dataset&) { bookingRules->book(BookingRules::Side::StockIn); }
void TFormcrk::TablechukuAfterPost(data::Dataset&) { bookingRules->book(BookingRules::Side::StockOut); }
