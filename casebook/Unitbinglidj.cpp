// The main records window: its data side, start-up, end and record rules.
// The controls are built in Unitbinglidj_layout.cpp, the lookup and the
// follow-up reminder live in Unitbinglidj_lookup.cpp.
#include "casebook/Unitbinglidj.h"

#include <QWidget>
#include <exception>

#include "casebook/UnitBinglixq.h"
#include "casebook/casebook_tables.h"
#include "platform/store/decl.h"
#include "platform/ui/application.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/seams.h"
#include "platform/ui/startup.h"
#include "platform/ui/store_status.h"

const char* const kCasebookTitle = "安和诊所病历登记系统 Z2007.7";

TFormQorvanbldjxt* FormQorvanbldjxt = nullptr;

namespace {

const char* const kPatientFile = "bingren.DB";
const char* const kVisitFile = "binglitw.DB";
const char* const kVisitIndex = "blbrid";

// The note templates a new visit starts with, in the order they are written.
// Each ends with the full-width colon and nothing after it; the findings
// field starts with the diagnosis wording, not its own label.
struct NoteTemplate {
    data::Field* TFormQorvanbldjxt::*field;
    const char* text;
};
const NoteTemplate kNoteTemplates[] = {
    {&TFormQorvanbldjxt::TableBingliXbs, "现病史："},
    {&TFormQorvanbldjxt::TableBingliJcsj, "诊断情况："},
    {&TFormQorvanbldjxt::TableBingliZhengduan, "诊断结果："},
    {&TFormQorvanbldjxt::TableBingliZhiliao, "治疗方案："},
    {&TFormQorvanbldjxt::TableBingliChufang, "处方："},
};

const store::TableDecl& tableDecl(const char* fileName) {
    const store::TableDecl* decl = casebookDecl().findTable(fileName);
    if (!decl) throw store::Error(std::string("Table ") + fileName + " is not declared.");
    return *decl;
}

// A pending row is finished as leaving it would finish it (the controls hand
// over what is still in their editors first).
void finishPending(data::Dataset& table) {
    if (table.active()) table.checkBrowseMode();
}

}  // namespace

TFormQorvanbldjxt::TFormQorvanbldjxt(QWidget* owner) : TFormQorvanbldjxt(owner, defaultDataDir()) {}

TFormQorvanbldjxt::TFormQorvanbldjxt(QWidget* owner, const std::string& dataDir) : ui::Form(owner) {
    setObjectName("FormQorvanbldjxt");
    // The patient table opens while the definition is read: a store or
    // patient table that cannot be opened fails the whole window, before any
    // control exists.
    buildData(dataDir);
    buildControls();
    ui::guard([this] { FormCreate(); });
    bindFields();
}

TFormQorvanbldjxt::~TFormQorvanbldjxt() {
    if (FormQorvanbldjxt == this) FormQorvanbldjxt = nullptr;
    // Controls and owned windows go before the data sources they are bound to.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
}

std::string TFormQorvanbldjxt::defaultDataDir() { return store::homeDirFor(casebookDecl().windowsDir); }

void TFormQorvanbldjxt::buildData(const std::string& dataDir) {
    session = data::Session::open(dataDir);
    ui::watchStore(session->db());

    Tablebingren = std::make_unique<data::Table>(*session, tableDecl(kPatientFile));
    Tablebingren->afterInsert = [this](data::Dataset& ds) { TablebingrenAfterInsert(ds); };
    DataSourceBingren = std::make_unique<data::DataSource>(Tablebingren.get());

    // The name search reads the same patient table; its statement is set by
    // each search.
    Queryczxm = std::make_unique<data::Query>(*session);
    Queryczxm->setFieldDecls({
        {"Id", store::Kind::Int32, 0, "病历号"},
        {"Xm", store::Kind::Text, 8, "姓名"},
        {"Xb", store::Kind::Text, 2, "性别"},
        {"Nl", store::Kind::Int16, 0, "年龄"},
        {"Gzdw", store::Kind::Text, 40, "工作单位"},
        {"Lxdh", store::Kind::Text, 26, "联系电话"},
    });
    DataSourceczxm = std::make_unique<data::DataSource>(Queryczxm.get());

    TableBingli = std::make_unique<data::Table>(*session, tableDecl(kVisitFile));
    TableBingli->setIndexName(kVisitIndex);
    TableBingli->setMasterFields("Id");
    TableBingli->setMasterSource(DataSourceBingren.get());
    TableBingli->afterInsert = [this](data::Dataset& ds) { TableBingliAfterInsert(ds); };
    TableBingli->beforePost = [this](data::Dataset& ds) { TableBingliBeforePost(ds); };
    TableBingli->afterPost = [this](data::Dataset& ds) { TableBingliAfterPost(ds); };
    DataSourceBingli = std::make_unique<data::DataSource>(TableBingli.get());

    Tablebingren->open();
    bindFields();
}

void TFormQorvanbldjxt::bindFields() {
    struct Binding {
        data::Field* TFormQorvanbldjxt::*member;
        const char* name;
    };
    static const Binding patientFields[] = {
        {&TFormQorvanbldjxt::TablebingrenId, "Id"},
        {&TFormQorvanbldjxt::TablebingrenXm, "Xm"},
        {&TFormQorvanbldjxt::TablebingrenXb, "Xb"},
        {&TFormQorvanbldjxt::TablebingrenNl, "Nl"},
        {&TFormQorvanbldjxt::TablebingrenGzdw, "Gzdw"},
        {&TFormQorvanbldjxt::TablebingrenLxdh, "Lxdh"},
        {&TFormQorvanbldjxt::TablebingrenTxdz, "Txdz"},
        {&TFormQorvanbldjxt::TablebingrenDzyx, "Dzyx"},
        {&TFormQorvanbldjxt::TablebingrenCzrq, "Czrq"},
        {&TFormQorvanbldjxt::TablebingrenFzyysj, "Fzyysj"},
        {&TFormQorvanbldjxt::TablebingrenSfylxfz, "Sfylxfz"},
        {&TFormQorvanbldjxt::TablebingrenDfhf, "Dfhf"},
        {&TFormQorvanbldjxt::TablebingrenJtcy, "Jtcy"},
    };
    static const Binding visitFields[] = {
        {&TFormQorvanbldjxt::TableBingliId, "Id"},
        {&TFormQorvanbldjxt::TableBingliBrid, "Brid"},
        {&TFormQorvanbldjxt::TableBingliLzrq, "Lzrq"},
        {&TFormQorvanbldjxt::TableBingliZhsu, "Zhsu"},
        {&TFormQorvanbldjxt::TableBingliXbs, "Xbs"},
        {&TFormQorvanbldjxt::TableBingliJcsj, "Jcsj"},
        {&TFormQorvanbldjxt::TableBingliZhengduan, "Zhengduan"},
        {&TFormQorvanbldjxt::TableBingliZhiliao, "Zhiliao"},
        {&TFormQorvanbldjxt::TableBingliFzyysj, "Fzyysj"},
        {&TFormQorvanbldjxt::TableBingliJzys, "Jzys"},
        {&TFormQorvanbldjxt::TableBingliJtcy, "Jtcy"},
        {&TFormQorvanbldjxt::TableBingliYwjl, "Ywjl"},
        {&TFormQorvanbldjxt::TableBingliBcwz, "Bcwz"},
        {&TFormQorvanbldjxt::TableBingliBcjg, "Bcjg"},
        {&TFormQorvanbldjxt::TableBingliBcjy, "Bcjy"},
        {&TFormQorvanbldjxt::TableBingliSfdybc, "Sfdybc"},
        {&TFormQorvanbldjxt::TableBingliChufang, "Chufang"},
        {&TFormQorvanbldjxt::TableBingliLiaocheng, "Liaocheng"},
    };
    static const Binding queryFields[] = {
        {&TFormQorvanbldjxt::QueryczxmId, "Id"},
        {&TFormQorvanbldjxt::QueryczxmXm, "Xm"},
        {&TFormQorvanbldjxt::QueryczxmXb, "Xb"},
        {&TFormQorvanbldjxt::QueryczxmNl, "Nl"},
        {&TFormQorvanbldjxt::QueryczxmGzdw, "Gzdw"},
        {&TFormQorvanbldjxt::QueryczxmLxdh, "Lxdh"},
    };
    for (const Binding& b : patientFields) this->*b.member = Tablebingren->findField(b.name);
    for (const Binding& b : visitFields) this->*b.member = TableBingli->findField(b.name);
    for (const Binding& b : queryFields) this->*b.member = Queryczxm->findField(b.name);
}

void TFormQorvanbldjxt::FormCreate() {
    if (!Tablebingren->active()) Tablebingren->open();
    if (!TableBingli->active()) TableBingli->open();
}

// A failure keeps the window open; the closing shows the error.
bool TFormQorvanbldjxt::canClose() {
    finishPending(*TableBingli);
    finishPending(*Tablebingren);
    return true;
}

int TFormQorvanbldjxt::today() const { return ui::seams().today(); }

// --- record rules ---

// A new patient's first visit is today.
void TFormQorvanbldjxt::TablebingrenAfterInsert(data::Dataset&) { TablebingrenCzrq->setAsDate(today()); }

// A new visit starts with the five note templates; the patient link has
// already filled Brid, the dates stay empty.
void TFormQorvanbldjxt::TableBingliAfterInsert(data::Dataset&) {
    for (const NoteTemplate& t : kNoteTemplates) (this->*t.field)->setAsString(t.text);
}

// A visit written without a visit date took place today.
void TFormQorvanbldjxt::TableBingliBeforePost(data::Dataset&) {
    if (TableBingliLzrq->isNull()) TableBingliLzrq->setAsDate(today());
}

// Clicking the patient's follow-up cell proposes a week from today, whatever
// it held; the row stays in edit for the user to write or change.
void TFormQorvanbldjxt::DBGridBingrenCellClick(const ui::Column& column) {
    if (column.field != QLatin1String("Fzyysj")) return;
    Tablebingren->edit();
    TablebingrenFzyysj->setAsDate(today() + 7);
}

// Clicking the visit's follow-up cell proposes a week from today only when
// the visit has no follow-up date yet.
void TFormQorvanbldjxt::DBGridbingliCellClick(const ui::Column& column) {
    if (column.field != QLatin1String("Fzyysj")) return;
    if (TableBingliFzyysj && !TableBingliFzyysj->isNull()) return;
    TableBingli->edit();
    TableBingliFzyysj->setAsDate(today() + 7);
}

// A visit written with a follow-up date later than its patient's moves the
// patient's date forward. Without a current patient there is nobody to carry
// the date to: a patient row made up of two dates would be wrong data.
void TFormQorvanbldjxt::TableBingliAfterPost(data::Dataset&) {
    if (!Tablebingren->active() || Tablebingren->currentRow() < 0) return;
    // Compared with the patient's date as stored now: another copy may have
    // carried a later one since this row was read. A date the user is
    // changing in this row is kept.
    Tablebingren->takeStoredValues();
    const int patientDate = TablebingrenFzyysj->asDate();
    const int visitDate = TableBingliFzyysj->asDate();
    if (visitDate <= patientDate) return;
    Tablebingren->edit();
    TablebingrenFzyysj->setAsDate(visitDate);
    Tablebingren->post();
}

// --- start-up ---

std::unique_ptr<TFormQorvanbldjxt> createCasebookWindows(const std::string& dataDir) {
    std::unique_ptr<TFormQorvanbldjxt> main;
    if (!ui::buildAtStartUp(casebookDecl(), dataDir,
                            [&] { main = std::make_unique<TFormQorvanbldjxt>(nullptr, dataDir); }))
        return nullptr;
    FormQorvanbldjxt = main.get();
    main->Formblxq = new TFormblxq(main.get(), main->DataSourceBingli.get());
    main->Formblxq->hide();
    return main;
}

int casebookStartUp(ui::Application& app, const std::string& dataDir) {
    ui::Application::setTitle(QString::fromUtf8(kCasebookTitle));
    std::unique_ptr<TFormQorvanbldjxt> mainWindow = createCasebookWindows(dataDir);
    if (!mainWindow) return 1;
    return app.run(*mainWindow);
}
