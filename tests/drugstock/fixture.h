// A temporary drug stock store with scripted seams, and helpers to fill it
// and read it back through a connection of its own (what is committed).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QString>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drugstock/Unitcrk.h"
#include "drugstock/drugstock_tables.h"
#include "platform/store/database.h"
#include "platform/store/date.h"
#include "platform/ui/seams.h"

namespace dstest {

using Fields = std::map<std::string, store::Value>;

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "drugstock-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline const int kToday = store::dayNumber(2026, 12, 20);

// A fresh store, the seams scripted (today, its date text, the seed, the
// boxes the user would see) and, on demand, the main window over the store.
class StockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path() + "/crkdata";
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

    const store::TableDecl& decl(const std::string& file) const {
        return *drugstockDecl().findTable(file);
    }
    // Adds a row through the store; fields not named stay empty.
    void add(const std::string& file, const Fields& values) {
        const store::TableDecl& d = decl(file);
        store::Row row(d.fields.size());
        for (const auto& [name, v] : values) {
            const int i = d.fieldIndex(name);
            if (i < 0) throw std::runtime_error("no field " + name);
            row[static_cast<std::size_t>(i)] = v;
        }
        db->insert(d, row);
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
        const auto r = rows("SELECT Kucun, Rukuzs, Chukuzs, Rukuzje, Chukuzje, Pjrkj, Pjckj "
                            "FROM kucun WHERE Bianma IS ?1",
                            {code.empty() ? store::Value() : store::Value(code)});
        if (r.size() != 1) throw std::runtime_error("not one drug " + code);
        return r.front();
    }
    std::int64_t count(const std::string& sql, const std::vector<store::Value>& params = {}) {
        return value(sql, params).asInt();
    }

    TempDir tmp;
    std::string dir;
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
