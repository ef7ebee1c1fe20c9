// A temporary drug stock store with scripted seams, and helpers to fill it
// and read it back through a connection of its own (what is committed).
// The store is a server store in the server run (tests/support/server_store.h).
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drugstock/Unitcrk.h"
#include "drugstock/drugstock_tables.h"
#include "platform/store/database.h"
#include "platform/store/date.h"
#include "platform/ui/seams.h"
#include "tests/support/named_row.h"
#include "tests/support/server_store.h"
#include "tests/support/temp_dir.h"

namespace dstest {

using Fields = std::map<std::string, store::Value>;

using testsupport::TempDir;

inline const int kToday = store::dayNumber(2026, 12, 20);

// A fresh store, the seams scripted (today, its date text, the seed, the
// boxes the user would see) and, on demand, the main window over the store.
class StockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.sub("crkdata");
        location = std::make_unique<testsupport::StoreLocation>(dir);
        store::Database::create(dir, drugstockDecl());
        db = store::Database::open(dir);
        ui::seams().today = [] { return kToday; };
        ui::seams().shortDate = [this](int) { return dateText; };
        ui::seams().randomSeed = [this] { return seed++; };
        ui::seams().message = [this](const QString&, const QString& text) {
            messages.push_back(text.toStdString());
        };
        ui::seams().confirm = [](const QString&, const QString&) { return ui::Answer::Ok; };
    }
    void TearDown() override {
        form.reset();
        ui::resetSeams();
    }

    TFormcrk& open() {
        form = std::make_unique<TFormcrk>(dir);
        return *form;
    }
    // The window opened, shown and active, as the user has it.
    TFormcrk& shown() {
        TFormcrk& f = open();
        f.show();
        f.activateWindow();
        QApplication::setActiveWindow(&f);
        QApplication::processEvents();
        return f;
    }

    const store::TableDecl& decl(const std::string& file) const {
        return *drugstockDecl().findTable(file);
    }
    // Adds a row through the store; fields not named stay empty.
    void add(const std::string& file, const Fields& values) {
        const store::TableDecl& d = decl(file);
        db->insert(d, testsupport::rowOf(d, values));
    }
    void addDrug(const std::string& code, const Fields& more = {}) {
        Fields f{{"Bianma", code}, {"Pingming", "药" + code}};
        for (const auto& [name, v] : more) f.insert_or_assign(name, v);
        add("kucun.db", f);
    }
    void addSupplier(const std::string& code) {
        add("gongyingshang.db", {{"Gysbianma", code}, {"Gysmc", "供应商" + code}});
    }
    // One committed value, read through the test's own connection.
    store::Value value(const std::string& sql, const std::vector<store::Value>& params = {}) {
        const store::ResultSet rs = db->query(sql, params);
        if (rs.rows.empty()) throw std::runtime_error("no row for " + sql);
        return rs.rows.front().front();
    }
    std::vector<store::Row> rows(const std::string& sql, const std::vector<store::Value>& params = {}) {
        return db->query(sql, params).rows;
    }
    // A drug's seven figures as committed: Kucun, Rukuzs, Chukuzs, Rukuzje,
    // Chukuzje, Pjrkj, Pjckj.
    store::Row figures(const std::string& code) {
        const std::string select = "SELECT Kucun, Rukuzs, Chukuzs, Rukuzje, Chukuzje, Pjrkj, Pjckj FROM kucun ";
        const auto r = code.empty() ? rows(select + "WHERE Bianma IS NULL")
                                    : rows(select + "WHERE Bianma = ?1", {store::Value(code)});
        if (r.size() != 1) throw std::runtime_error("not one drug " + code);
        return r.front();
    }
    std::int64_t count(const std::string& sql, const std::vector<store::Value>& params = {}) {
        return value(sql, params).asInt();
    }

    TempDir tmp;
    std::string dir;
    // Goes after everything of a test that still holds a connection to it.
    std::unique_ptr<testsupport::StoreLocation> location;
    std::unique_ptr<store::Database> db;
    QString dateText = "2026-12-20";
    std::uint64_t seed = 7;
    std::vector<std::string> messages;
    std::unique_ptr<TFormcrk> form;
};

inline double asDouble(const store::Value& v) {
    if (v.isNull()) return 0;
    return v.isInt() ? static_cast<double>(v.asInt()) : v.asFloat();
}

}  // namespace dstest
