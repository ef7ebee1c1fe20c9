// The store tool's generate command: the rows it writes, run as a user would.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "casebook/casebook_tables.h"
#include "drugstock/drugstock_tables.h"
#include "platform/store/database.h"
#include "platform/store/date.h"
#include "platform/text/text.h"
#include "tests/tools/tool_runner.h"

namespace {

using store::Value;
using tooltest::ToolHome;

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

std::vector<store::Row> rowsOf(store::Database& db, const std::string& sql) {
    return db.query(sql, {}).rows;
}

std::int64_t count(store::Database& db, const std::string& sql) { return rowsOf(db, sql).at(0).at(0).asInt(); }

// Every row of every table, values as stored.
std::map<std::string, std::vector<store::Row>> contents(const std::string& dir, const store::ProgramDecl& decl) {
    auto db = store::Database::open(dir);
    std::map<std::string, std::vector<store::Row>> out;
    for (const auto& t : decl.tables) out[t.sqlName()] = rowsOf(*db, "SELECT * FROM " + t.sqlName() + " ORDER BY rowid");
    return out;
}

TEST(Generate, SameSeedAndDayGiveTheSameStoreAnotherSeedAnother) {
    ToolHome home;
    for (const store::ProgramDecl* decl : {&casebookDecl(), &drugstockDecl()}) {
        const std::string p = decl->program;
        auto run = [&](const std::string& dir, const std::string& seed) {
            const auto r = home.run({"generate", p, "--scale", "1", "--seed", seed, "--today", "2026-03-15", dir});
            EXPECT_EQ(r.exitCode, 0) << r.output;
            return contents(dir, *decl);
        };
        const auto a = run(home.sub(p + "a"), "7");
        EXPECT_EQ(a, run(home.sub(p + "b"), "7")) << p;
        EXPECT_NE(a, run(home.sub(p + "c"), "8")) << p;
        EXPECT_EQ(home.run({"check", p, home.sub(p + "a")}).exitCode, 0) << p;
    }
}

TEST(Generate, CasebookRowsAtScaleOne) {
    ToolHome home;
    const std::string dir = home.sub("cb");
    // The last day of a year: tomorrow is the first day of the next.
    const auto r = home.run({"generate", "casebook", "--scale", "1", "--today", "2026-12-31", dir});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto db = store::Database::open(dir);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM bingren"), 1000);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM binglitw"), 10000);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM bingren WHERE Fzyysj = '2027-01-01'"), 3);
    // Follow-up dates are spread over the year around today.
    EXPECT_GT(count(*db, "SELECT count(DISTINCT Fzyysj) FROM bingren"), 300);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM bingren WHERE Fzyysj NOT BETWEEN '2026-06-01' AND '2027-07-02'"), 0);
    // Each visit belongs to a patient; a patient's follow-up date is the
    // latest one its visits proposed.
    EXPECT_EQ(count(*db, "SELECT count(*) FROM binglitw WHERE Brid NOT IN (SELECT Id FROM bingren)"), 0);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM bingren b WHERE Fzyysj IS NOT "
                         "(SELECT max(Fzyysj) FROM binglitw v WHERE v.Brid = b.Id) "
                         "AND EXISTS (SELECT 1 FROM binglitw v WHERE v.Brid = b.Id)"),
              0);
    // Notes of a few hundred characters.
    const double notes = rowsOf(*db, "SELECT avg(length(Xbs) + length(Jcsj) + length(Zhengduan) + length(Zhiliao) + "
                                     "length(Chufang)) FROM binglitw")[0][0].asFloat();
    EXPECT_GT(notes, 150);
    EXPECT_LT(notes, 600);

    // Every text fits its field in code page 936 bytes, and names are Chinese.
    for (const auto& row : rowsOf(*db, "SELECT Xm, Txdz, Gzdw, Jtcy, Lxdh FROM bingren")) {
        const int sizes[] = {8, 40, 40, 30, 26};
        for (std::size_t i = 0; i < row.size(); ++i)
            if (row[i].isText()) {
                EXPECT_LE(text::gbkSize(row[i].asText()), static_cast<std::size_t>(sizes[i])) << row[i].asText();
            }
        ASSERT_TRUE(row[0].isText());
        EXPECT_GE(static_cast<unsigned char>(row[0].asText()[0]), 0xE0u) << row[0].asText();
    }

    // One visit in a hundred carries a thumbnail in the stored picture form:
    // header (count 1, type 0x0100, length of the rest), then a bitmap file.
    const auto pictures = rowsOf(*db, "SELECT Ywjl FROM binglitw WHERE Ywjl IS NOT NULL");
    EXPECT_EQ(pictures.size(), 100u);
    for (const auto& row : pictures) {
        const store::Blob& b = row[0].asBlob();
        ASSERT_GT(b.size(), 8u + 54u);
        auto le = [&b](std::size_t at, int bytes) {
            std::uint32_t v = 0;
            for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
            return v;
        };
        EXPECT_EQ(le(0, 2), 1u);
        EXPECT_EQ(le(2, 2), 0x0100u);
        EXPECT_EQ(le(4, 4), b.size() - 8);
        EXPECT_EQ(b[8], 'B');
        EXPECT_EQ(b[9], 'M');
        EXPECT_EQ(le(8 + 2, 4), b.size() - 8);       // the file's own length
        EXPECT_EQ(le(8 + 14, 4), 40u);               // information header
        EXPECT_EQ(le(8 + 10, 4) + 16 * 12 * 3, b.size() - 8);  // pixels fill the rest
    }
}

// The drug figures the booking rules give for the booked rows, reckoned row
// by row in the order the rows were written: receipts and issues alternate.
TEST(Generate, DrugFiguresAgreeWithTheirBookedRows) {
    ToolHome home;
    const std::string dir = home.sub("ds");
    ASSERT_EQ(home.run({"generate", "drugstock", "--scale", "1", "--seed", "3", dir}).exitCode, 0);
    auto db = store::Database::open(dir);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM kucun"), 500);
    EXPECT_EQ(count(*db, "SELECT count(DISTINCT Bianma) FROM kucun"), 500);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM ruku"), 10000);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM chuku"), 10000);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM ruku WHERE Rkbz IS NOT '已记库存'"), 0);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM chuku WHERE Ckbz IS NOT '已记库存'"), 0);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM ruku WHERE Bianma NOT IN (SELECT Bianma FROM kucun) "
                         "OR Gysbianma NOT IN (SELECT Gysbianma FROM gongyingshang)"),
              0);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM ruku WHERE Rkdbianhao NOT LIKE 'R' || replace(Rkriqi, '-', '') || '%'"), 0);

    struct Figures {
        std::int64_t stock = 0, in = 0, out = 0;
        double inAmount = 0, outAmount = 0;
    };
    std::map<std::string, Figures> expected;
    const auto ins = rowsOf(*db, "SELECT Bianma, Rkshuliang, Rkdanjia FROM ruku ORDER BY rowid");
    const auto outs = rowsOf(*db, "SELECT Bianma, Ckshuliang, Ckdanjia FROM chuku ORDER BY rowid");
    for (std::size_t k = 0; k < ins.size(); ++k) {
        for (const auto* row : {&ins[k], &outs[k]}) {
            Figures& f = expected[(*row)[0].asText()];
            const std::int64_t q = (*row)[1].asInt();
            const long double amount = static_cast<long double>(q) * static_cast<long double>((*row)[2].asFloat());
            if (row == &ins[k]) {
                f.stock += q, f.in += q;
                f.inAmount = static_cast<double>(static_cast<long double>(f.inAmount) + amount);
            } else {
                f.stock -= q, f.out += q;
                f.outAmount = static_cast<double>(static_cast<long double>(f.outAmount) + amount);
            }
        }
    }
    for (const auto& row : rowsOf(*db, "SELECT Bianma, Kucun, Rukuzs, Chukuzs, Rukuzje, Chukuzje, Pjrkj, Pjckj FROM kucun")) {
        const std::string code = row[0].asText();
        const Figures f = expected[code];
        EXPECT_EQ(row[1].asInt(), f.stock) << code;
        EXPECT_EQ(row[2].asInt(), f.in) << code;
        EXPECT_EQ(row[3].asInt(), f.out) << code;
        EXPECT_EQ(row[4], Value(f.inAmount)) << code;
        EXPECT_EQ(row[5], Value(f.outAmount)) << code;
        const Value averageIn = f.in > 0 ? Value(static_cast<double>(static_cast<long double>(f.inAmount) / f.in)) : Value();
        const Value averageOut = f.out > 0 ? Value(static_cast<double>(static_cast<long double>(f.outAmount) / f.out)) : Value();
        EXPECT_EQ(row[6], averageIn) << code;
        EXPECT_EQ(row[7], averageOut) << code;
    }
}

TEST(Generate, FillsOnlyANewOrEmptyStore) {
    ToolHome home;
    const std::string dir = home.sub("data");
    // An empty store of the program is filled.
    ASSERT_EQ(home.run({"create", "casebook", dir}).exitCode, 0);
    ASSERT_EQ(home.run({"generate", "casebook", "--scale", "1", dir}).exitCode, 0);
    // A store with data is left alone, whatever program is asked for.
    const std::string before = tooltest::fileBytes(store::storePath(dir));
    for (const char* program : {"casebook", "drugstock"}) {
        const auto r = home.run({"generate", program, "--scale", "1", dir});
        EXPECT_EQ(r.exitCode, 1) << program << ": " << r.output;
        EXPECT_TRUE(contains(r.output, store::storePath(dir))) << r.output;
    }
    EXPECT_EQ(tooltest::fileBytes(store::storePath(dir)), before);
    // One row is enough to refuse.
    const std::string one = home.sub("one");
    ASSERT_EQ(home.run({"create", "drugstock", one}).exitCode, 0);
    auto db = store::Database::open(one);
    db->query("INSERT INTO chuku (Ckdbianhao) VALUES ('C1')", {});
    db.reset();
    const auto r = home.run({"generate", "drugstock", "--scale", "1", one});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(contains(r.output, "already holds data")) << r.output;
}

TEST(Generate, WrongCommandLinesExitWithUsage) {
    ToolHome home;
    const std::vector<std::vector<std::string>> cases = {
        {"generate", "casebook", "x"},                               // no scale
        {"generate", "casebook", "--scale", "1"},                    // no directory
        {"generate", "casebook", "--scale", "0", "x"},
        {"generate", "casebook", "--scale", "ten", "x"},
        {"generate", "casebook", "--scale", "1", "--today", "2026-02-30", "x"},
        {"generate", "pharmacy", "--scale", "1", "x"},
        {"generate", "casebook", "--scale", "1", "--fast", "x"},
    };
    for (const auto& args : cases) {
        const auto r = home.run(args);
        EXPECT_EQ(r.exitCode, 2) << args.back() << ": " << r.output;
        EXPECT_TRUE(contains(r.output, "Usage: clinic-store generate")) << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(home.sub("x")));
}

}  // namespace
