// Shared fixture of the casebook GUI tests: a fresh data directory holding an
// empty store with casebook's declared tables, today fixed at 2007-07-20,
// every message and confirmation recorded instead of shown, and a second
// connection to the store for seeding rows and checking what was written.
// The store is a server store in the server run (tests/support/server_store.h).
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/store/database.h"
#include "platform/ui/seams.h"
#include "tests/support/named_row.h"
#include "tests/support/server_store.h"
#include "tests/support/temp_dir.h"

class TFormQorvanbldjxt;

namespace casebook_test {

// Field values by name, dates as day numbers (store::dayNumber).
using Values = std::vector<std::pair<std::string, store::Value>>;

struct Message {
    QString caption;
    QString text;
};

class CasebookTest : public ::testing::Test {
protected:
    CasebookTest();
    ~CasebookTest() override;

    void SetUp() override;
    void TearDown() override;

    static int day(int year, int month, int day);
    static int today();  // the fixed today, 2007-07-20

    // The data directory of this test (the store exists after SetUp).
    const std::string& dir() const { return dir_; }
    // Closes the windows and starts over on a new empty store (tables of cases).
    void freshStore();
    // A directory below the temporary folder that holds no store.
    std::string missingDir() const;

    // A separate connection to the store, as another tool would see it.
    store::Database& db();
    const store::TableDecl& patientDecl() const;
    const store::TableDecl& visitDecl() const;

    // Seeding: rows written straight into the store; the number assigned is returned.
    int addPatient(const Values& values);
    int addVisit(int brid, const Values& values = {});

    // A change made by another copy of the program, straight in the store.
    void changePatient(int id, const std::string& field, const store::Value& value);

    // Checks: the stored row, or one stored value, by record number.
    std::optional<store::Row> patientRow(int id);
    std::optional<store::Row> visitRow(int id);
    store::Value patientValue(int id, const std::string& field);
    store::Value visitValue(int id, const std::string& field);
    std::vector<std::int64_t> visitIdsOf(int brid);
    int patientCount();
    int visitCount();

    // The program's windows over this test's store, as start-up builds them:
    // the main window, then the hidden record detail window. Shown unless asked.
    TFormQorvanbldjxt& openMain(bool show = true);
    std::unique_ptr<TFormQorvanbldjxt> window;

    // A window over a store this user may only read, showing the patient
    // 甲: `told` was said once at start, and a post of the patient renamed
    // 乙 says it again and keeps the edit as typed.
    void expectReadOnlyToldAtStartAndAtPost(TFormQorvanbldjxt& w, const QString& told);

    // Every message box and error box, in order (caption and text).
    std::vector<Message> messages;
    // The answer given to every confirmation.
    ui::Answer confirmAnswer = ui::Answer::Ok;

private:
    testsupport::TempDir tmp_;
    std::string dir_;
    std::vector<std::unique_ptr<testsupport::StoreLocation>> locations_;
    std::unique_ptr<store::Database> db_;
    int stores_ = 0;
};

// The stored value of a field in a row of a declared table.
using testsupport::valueOf;

}  // namespace casebook_test
