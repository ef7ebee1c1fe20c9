// A temporary store with a master table, a detail table linked to it by the
// master's number, and a second detail linked by the master's code; plus a
// log that records handlers and notifications in the order they happen.
// The store is a server store in the server run (tests/support/server_store.h).
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/datasource.h"
#include "platform/data/query.h"
#include "platform/data/session.h"
#include "platform/data/table.h"
#include "platform/store/date.h"
#include "tests/support/server_store.h"
#include "tests/support/temp_dir.h"
#include "tests/support/value_print.h"

namespace datatest {

using store::Kind;
using store::Value;
using testsupport::TempDir;

inline store::TableDecl masterDecl() {
    return {"master.DB",
            {{"Id", Kind::AutoInc, 0, "编号", true},
             {"Code", Kind::Text, 10, "编码"},
             {"Name", Kind::Text, 8, "姓名"},
             {"Age", Kind::Int16, 0, "年龄"},
             {"Due", Kind::Date, 0, "日期"},
             {"Price", Kind::Currency, 0, "价格"},
             {"Note", Kind::Memo, 200, "说明"},
             {"Pic", Kind::Graphic, 50, "图"},
             {"Total", Kind::Int32, 0, "合计"}},
            {{"mcode", {"Code"}}}};
}

inline store::TableDecl detailDecl() {
    return {"detail.DB",
            {{"Id", Kind::AutoInc, 0, "序号", true},
             {"Mid", Kind::Int32, 0, "主号"},
             {"Note", Kind::Text, 20, "备注"},
             {"Qty", Kind::Int32, 0, "数量"}},
            {{"dmid", {"Mid"}}, {"dnote", {"Note"}}}};
}

inline store::TableDecl itemDecl() {
    return {"item.db",
            {{"Code", Kind::Text, 10, "编码"}, {"Qty", Kind::Int32, 0, "数量"}},
            {{"icode", {"Code"}}}};
}

inline store::ProgramDecl programDecl() { return {"datatest", "", {masterDecl(), detailDecl(), itemDecl()}}; }

// The text of an event for logs.
inline const char* eventName(data::Event ev) {
    switch (ev) {
        case data::Event::ActiveChanged: return "active";
        case data::Event::StateChanged: return "state";
        case data::Event::RecordMoved: return "moved";
        case data::Event::DataSetChanged: return "changed";
        case data::Event::FieldChanged: return "field";
        case data::Event::CheckBrowseMode: return "check";
        case data::Event::UpdateRecord: return "update";
    }
    return "?";
}

// Members are public so that tables of cases can act on the fixture.
class DataTest : public ::testing::Test {
public:
    void SetUp() override {
        dir = std::make_unique<TempDir>();
        location = std::make_unique<testsupport::StoreLocation>(path());
        store::Database::create(path(), programDecl());
        session = data::Session::open(path());
    }

    const std::string& path() const { return dir->path(); }
    store::Database& db() { return session->db(); }

    // Rows written straight into the store, as another copy would have.
    std::int64_t addMaster(const std::string& code, const std::string& name = "", Value total = {}) {
        store::Row r(masterDecl().fields.size());
        if (!code.empty()) r[1] = Value(code);
        if (!name.empty()) r[2] = Value(name);
        r[8] = total;
        return db().insert(masterDecl(), r);
    }
    std::int64_t addDetail(Value mid, const std::string& note, Value qty = {}) {
        return db().insert(detailDecl(), {Value(), mid, note.empty() ? Value() : Value(note), qty});
    }
    std::int64_t addItem(const std::string& code, int qty) {
        return db().insert(itemDecl(), {code.empty() ? Value() : Value(code), Value(qty)});
    }
    store::Row stored(const store::TableDecl& decl, std::int64_t key) {
        auto r = db().readRow(decl, key);
        return r ? *r : store::Row{};
    }
    std::int64_t count(const std::string& table) {
        return db().query("SELECT count(*) FROM " + table, {}).rows.at(0).at(0).asInt();
    }

    // Master and its number-linked detail, opened.
    void openLinked() {
        master = std::make_unique<data::Table>(*session, masterDecl());
        master->open();
        linkDetail();
    }
    // The number-linked detail of the master there is, opened.
    void linkDetail() {
        masterSource = std::make_unique<data::DataSource>(master.get());
        detail = std::make_unique<data::Table>(*session, detailDecl());
        detail->setIndexName("dmid");
        detail->setMasterFields("Id");
        detail->setMasterSource(masterSource.get());
        detail->open();
    }

    // Records what the sources of `ds` tell, prefixed by `who`.
    void listen(data::Dataset& ds, const std::string& who) {
        auto src = std::make_unique<data::DataSource>(&ds);
        subs.push_back(src->subscribe([this, who](data::Event ev, const data::Field* f) {
            if (ev == data::Event::FieldChanged && !logFields) return;
            log.push_back(who + "." + eventName(ev) + (f ? ":" + f->name() : ""));
        }));
        sources.push_back(std::move(src));
    }
    // Handlers that record themselves (and then run `more`).
    void logHandlers(data::Dataset& ds, const std::string& who) {
        ds.afterInsert = [this, who](data::Dataset&) { log.push_back(who + ".afterInsert"); };
        ds.beforeEdit = [this, who](data::Dataset&) { log.push_back(who + ".beforeEdit"); };
        ds.beforePost = [this, who](data::Dataset&) { log.push_back(who + ".beforePost"); };
        ds.afterPost = [this, who](data::Dataset&) { log.push_back(who + ".afterPost"); };
    }

    std::unique_ptr<TempDir> dir;
    // Goes after everything of a test that still holds a connection to it.
    std::unique_ptr<testsupport::StoreLocation> location;
    std::unique_ptr<data::Session> session;
    std::unique_ptr<data::Table> master;
    std::unique_ptr<data::DataSource> masterSource;
    std::unique_ptr<data::Table> detail;
    std::vector<std::string> log;
    bool logFields = false;
    std::vector<std::unique_ptr<data::DataSource>> sources;
    std::vector<data::DataSource::Subscription> subs;

    void TearDown() override {
        subs.clear();
        detail.reset();
        masterSource.reset();
        master.reset();
        sources.clear();
        session.reset();
    }
};

}  // namespace datatest
