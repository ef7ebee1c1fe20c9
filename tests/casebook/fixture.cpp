#include "tests/casebook/fixture.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include "casebook/Unitbinglidj.h"
#include "casebook/casebook_tables.h"
#include "platform/store/date.h"
#include "platform/ui/application.h"
#include "platform/ui/dbnavigator.h"
#include "tests/support/named_row.h"

namespace casebook_test {

CasebookTest::CasebookTest() = default;

CasebookTest::~CasebookTest() = default;

void CasebookTest::SetUp() {
    freshStore();

    ui::Application::setTitle(QString::fromUtf8(kCasebookTitle));
    ui::resetSeams();
    ui::seams().today = [] { return today(); };
    ui::seams().message = [this](const QString& caption, const QString& text) {
        messages.push_back({caption, text});
    };
    ui::seams().confirm = [this](const QString& caption, const QString& text) {
        messages.push_back({caption, text});
        return confirmAnswer;
    };
    // A modal window nobody scripted is closed at once rather than waiting.
    ui::seams().modalWindow = [](QWidget* w) { w->close(); };
}

void CasebookTest::TearDown() {
    window.reset();
    db_.reset();
    ui::resetSeams();
}

void CasebookTest::freshStore() {
    window.reset();
    db_.reset();
    dir_ = tmp_.sub("binglitw" + std::to_string(++stores_));
    locations_.push_back(std::make_unique<testsupport::StoreLocation>(dir_));
    store::Database::create(dir_, casebookDecl());
}

int CasebookTest::day(int year, int month, int d) { return store::dayNumber(year, month, d); }

int CasebookTest::today() { return store::dayNumber(2007, 7, 20); }

std::string CasebookTest::missingDir() const { return tmp_.sub("nowhere"); }

store::Database& CasebookTest::db() {
    if (!db_) db_ = store::Database::open(dir_);
    return *db_;
}

const store::TableDecl& CasebookTest::patientDecl() const {
    return *casebookDecl().findTable("bingren.DB");
}

const store::TableDecl& CasebookTest::visitDecl() const {
    return *casebookDecl().findTable("binglitw.DB");
}

int CasebookTest::addPatient(const Values& values) {
    return static_cast<int>(db().insert(patientDecl(), testsupport::rowOf(patientDecl(), values)));
}

int CasebookTest::addVisit(int brid, const Values& values) {
    Values all = values;
    all.emplace_back("Brid", store::Value(brid));
    return static_cast<int>(db().insert(visitDecl(), testsupport::rowOf(visitDecl(), all)));
}

void CasebookTest::changePatient(int id, const std::string& field, const store::Value& value) {
    const auto before = patientRow(id);
    if (!before) throw std::logic_error("no patient " + std::to_string(id));
    store::Row after = *before;
    const int i = patientDecl().fieldIndex(field);
    after.at(static_cast<std::size_t>(i)) = value;
    db().update(patientDecl(), id, {i}, after, *before);
}

std::optional<store::Row> CasebookTest::patientRow(int id) { return db().readRow(patientDecl(), id); }

std::optional<store::Row> CasebookTest::visitRow(int id) { return db().readRow(visitDecl(), id); }

store::Value CasebookTest::patientValue(int id, const std::string& field) {
    const auto row = patientRow(id);
    if (!row) throw std::logic_error("no patient " + std::to_string(id));
    return valueOf(patientDecl(), *row, field);
}

store::Value CasebookTest::visitValue(int id, const std::string& field) {
    const auto row = visitRow(id);
    if (!row) throw std::logic_error("no visit " + std::to_string(id));
    return valueOf(visitDecl(), *row, field);
}

std::vector<std::int64_t> CasebookTest::visitIdsOf(int brid) {
    return db().keys(visitDecl(), store::RowSelection{"blbrid", store::Value(brid)});
}

int CasebookTest::patientCount() {
    return static_cast<int>(db().keys(patientDecl(), {}).size());
}

int CasebookTest::visitCount() { return static_cast<int>(db().keys(visitDecl(), {}).size()); }

TFormQorvanbldjxt& CasebookTest::openMain(bool show) {
    window = createCasebookWindows(dir_);
    if (!window) throw std::runtime_error("the main window could not be built");
    if (show) {
        window->show();
        QApplication::processEvents();
    }
    return *window;
}

void CasebookTest::expectReadOnlyToldAtStartAndAtPost(TFormQorvanbldjxt& w, const QString& told) {
    ASSERT_EQ(messages.size(), 1u) << "said once at start";
    EXPECT_EQ(messages[0].caption, QString::fromUtf8(kCasebookTitle));
    EXPECT_EQ(messages[0].text, told);
    EXPECT_EQ(w.TablebingrenXm->asString(), "甲");

    w.Tablebingren->edit();
    w.TablebingrenXm->setAsString("乙");
    QTest::mouseClick(w.DBNavigatorydsj->button(ui::NavPost), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, told);
    EXPECT_EQ(w.Tablebingren->state(), data::State::Edit);
    EXPECT_EQ(w.TablebingrenXm->asString(), "乙");
}

}  // namespace casebook_test
