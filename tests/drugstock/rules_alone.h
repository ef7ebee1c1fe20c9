// The booking rules without the window: the four tables over a store, linked
// and checked as the window links and checks them, with the rules bound to
// their events.
#pragma once

#include <memory>
#include <string>

#include "drugstock/Unitcrk_rules.h"
#include "drugstock/drugstock_tables.h"
#include "platform/data/datasource.h"
#include "platform/data/session.h"
#include "platform/data/table.h"

namespace dstest {

struct RulesAlone {
    explicit RulesAlone(const std::string& dir) : session(data::Session::open(dir)) {
        const store::ProgramDecl& program = drugstockDecl();
        auto table = [&](const char* file) {
            return std::make_unique<data::Table>(*session, *program.findTable(file));
        };
        drugs = table("kucun.db");
        partners = table("gongyingshang.db");
        stockIn = table("ruku.DB");
        stockOut = table("chuku.db");
        drugSource.setDataset(drugs.get());
        const struct {
            data::Table& table;
            const char* index;
            std::vector<std::string> checkedTogether;
        } links[] = {{*stockIn, "rukuclbm", {"Bianma", "Rkshuliang", "Rkdanjia", "Rkbz"}},
                     {*stockOut, "chukuclbm", {"Bianma", "Ckshuliang", "Ckdanjia", "Ckbz"}}};
        for (const auto& l : links) {
            l.table.setIndexName(l.index);
            l.table.setMasterFields("Bianma");
            l.table.setMasterSource(&drugSource);
            l.table.addCheckedTogether(l.checkedTogether);
        }

        rules = std::make_unique<BookingRules>(*drugs, *partners, *stockIn, *stockOut);
        using Side = BookingRules::Side;
        BookingRules& r = *rules;
        drugs->afterInsert = [&r](data::Dataset&) { r.fillNewDrug(); };
        drugs->beforePost = [&r](data::Dataset&) { r.reckonAverages(); };
        stockIn->afterInsert = [&r](data::Dataset&) { r.fillNewStockIn(); };
        stockIn->beforeEdit = [&r](data::Dataset&) { r.takeSnapshot(Side::StockIn); };
        stockIn->afterPost = [&r](data::Dataset&) { r.book(Side::StockIn); };
        stockOut->afterInsert = [&r](data::Dataset&) { r.fillNewStockOut(); };
        stockOut->beforeEdit = [&r](data::Dataset&) { r.takeSnapshot(Side::StockOut); };
        stockOut->beforePost = [&r](data::Dataset&) { r.takeCustomer(); };
        stockOut->afterPost = [&r](data::Dataset&) { r.book(Side::StockOut); };

        for (data::Table* t : {drugs.get(), partners.get(), stockIn.get(), stockOut.get()}) t->open();
    }
    ~RulesAlone() {
        for (data::Table* t : {stockOut.get(), stockIn.get(), partners.get(), drugs.get()}) t->close();
    }
    RulesAlone(const RulesAlone&) = delete;
    RulesAlone& operator=(const RulesAlone&) = delete;

    std::unique_ptr<data::Session> session;
    // Before the tables, so that it outlives them.
    data::DataSource drugSource;
    std::unique_ptr<data::Table> drugs, partners, stockIn, stockOut;
    std::unique_ptr<BookingRules> rules;
};

}  // namespace dstest
