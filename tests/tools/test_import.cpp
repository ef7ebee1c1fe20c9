// Bringing old Paradox tables into a new store: every value arrives, record
// numbers are kept and continued, and any failure leaves no store behind and
// the old tables untouched.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "casebook/casebook_tables.h"
#include "drugstock/drugstock_tables.h"
#include "platform/store/database.h"
#include "platform/store/input_limit.h"
#include "tests/tools/paradox_fixture.h"
#include "tests/tools/tool_runner.h"
#include "tools/clinic-store/import_paradox.h"
#include "tools/clinic-store/paradox_table.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Cell;
using fixture::paradoxDate;
using tooltest::ToolHome;

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// The Paradox field for each kind of the programs' fields; memo and graphic
// fields keep their declared size in the row, plus the 10-byte pointer.
fixture::FieldSpec fieldFor(const store::FieldDecl& f) {
    switch (f.kind) {
        case store::Kind::AutoInc: return {f.name, paradox::kAutoInc, 4};
        case store::Kind::Text: return {f.name, paradox::kAlpha, f.size};
        case store::Kind::Int16: return {f.name, paradox::kShort, 2};
        case store::Kind::Int32: return {f.name, paradox::kLong, 4};
        case store::Kind::Date: return {f.name, paradox::kDate, 4};
        case store::Kind::Memo: return {f.name, paradox::kMemo, f.size + 10};
        case store::Kind::Graphic: return {f.name, paradox::kGraphic, f.size + 10};
        case store::Kind::Currency: return {f.name, paradox::kCurrency, 8};
    }
    return {};
}

using Named = std::map<std::string, Cell>;

// A source table as the program declares it, with rows given by field name
// (fields not named stay empty).
fixture::TableLayout tableOf(const store::TableDecl& t, const std::vector<Named>& rows,
                           const std::string& fileName = "") {
    fixture::TableLayout layout{fileName.empty() ? t.fileName : fileName, {}, {}};
    for (const auto& f : t.fields) layout.fields.push_back(fieldFor(f));
    for (const auto& named : rows) {
        std::vector<Cell> row(t.fields.size());
        for (const auto& [name, cell] : named) {
            const int i = t.fieldIndex(name);
            if (i < 0) throw std::runtime_error("no field " + name);
            row[static_cast<std::size_t>(i)] = cell;
        }
        layout.rows.push_back(std::move(row));
    }
    return layout;
}

const std::string kLongHistory = [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += "患者自诉头痛三天，";  // 30 x 9 characters: well past the 200-byte row part
    return s + "无发热。";
}();
const std::string kBmp = fixture::bitmapFile(4, 3);
const std::string kStoredPicture = fixture::withGraphicHeader(kBmp);

std::vector<Named> patients() {
    return {
        {{"Id", std::int64_t{1}}, {"Xm", "张三"}, {"Xb", "男"}, {"Nl", std::int64_t{45}},
         {"Gzdw", "安和机械厂"}, {"Lxdh", "0571-88886666"}, {"Dzyx", "zhangsan@example.com"}, {"Czrq", paradoxDate(2007, 7, 1)},
         {"Fzyysj", paradoxDate(2007, 7, 8)}, {"Sfylxfz", "否"}, {"Dfhf", "按时复诊"}, {"Jtcy", "妻子李梅"}},
        {{"Id", std::int64_t{2}}, {"Xm", "李四"}},  // nearly every field empty
        {{"Id", std::int64_t{7}}, {"Xm", "王五"}, {"Nl", std::int64_t{0}}, {"Czrq", paradoxDate(1899, 12, 30)}},
    };
}

std::vector<Named> visits() {
    return {
        {{"Id", std::int64_t{1}}, {"Brid", std::int64_t{1}}, {"Lzrq", paradoxDate(2007, 7, 1)},
         {"Zhsu", "头痛三天"}, {"Xbs", kLongHistory}, {"Jcsj", "血压130/85"}, {"Zhengduan", "紧张性头痛"},
         {"Zhiliao", "休息"}, {"Ywjl", Bytes{kStoredPicture}}, {"Chufang", "布洛芬"},
         {"Liaocheng", std::int64_t{7}}, {"Fzyysj", paradoxDate(2007, 7, 8)}},
        {{"Id", std::int64_t{4}}, {"Brid", std::int64_t{7}}, {"Ywjl", Bytes{kBmp}}, {"Bcwz", "肝"}},
    };
}

void writeCasebookSources(const std::string& dir) {
    fs::create_directories(dir);
    fixture::writeTable(dir, tableOf(casebookDecl().tables[0], patients()));
    fixture::writeTable(dir, tableOf(casebookDecl().tables[1], visits()));
}

// Every file of a directory with its bytes and modification time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot(const std::string& dir) {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> out;
    for (const auto& e : fs::directory_iterator(dir))
        out[e.path().filename().string()] = {tooltest::fileBytes(e.path().string()), fs::last_write_time(e.path())};
    return out;
}

// One column of a stored row as its raw SQLite value.
store::Value cell(const std::string& dir, const std::string& sql) {
    auto db = store::Database::open(dir);
    const auto rs = db->query(sql, {});
    if (rs.rows.size() != 1 || rs.rows[0].size() != 1) throw std::runtime_error("expected one value: " + sql);
    return rs.rows[0][0];
}

TEST(Import, RecordsProgramTablesArriveWholeWithTheirNumbers) {
    ToolHome home;
    const std::string src = home.sub("old");
    writeCasebookSources(src);
    const auto before = snapshot(src);

    const auto r = home.run({"import", "casebook", src});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "bingren.DB: 3 rows read, 3 imported, 0 refused")) << r.output;
    EXPECT_TRUE(contains(r.output, "binglitw.DB: 2 rows read, 2 imported, 0 refused")) << r.output;
    EXPECT_EQ(snapshot(src), before);

    const std::string dir = home.sub("worktop/anhetw/binglitw");
    struct Expect {
        const char* sql;
        store::Value value;
    };
    const Expect expects[] = {
        {"SELECT group_concat(Id) FROM (SELECT Id FROM bingren ORDER BY Id)", "1,2,7"},
        {"SELECT Xm FROM bingren WHERE Id = 1", "张三"},
        {"SELECT Xb FROM bingren WHERE Id = 1", "男"},
        {"SELECT Nl FROM bingren WHERE Id = 1", 45},
        {"SELECT Gzdw FROM bingren WHERE Id = 1", "安和机械厂"},
        {"SELECT Lxdh FROM bingren WHERE Id = 1", "0571-88886666"},
        {"SELECT Dzyx FROM bingren WHERE Id = 1", "zhangsan@example.com"},
        {"SELECT Czrq FROM bingren WHERE Id = 1", "2007-07-01"},
        {"SELECT Dfhf FROM bingren WHERE Id = 1", "按时复诊"},
        {"SELECT Jtcy FROM bingren WHERE Id = 1", "妻子李梅"},
        {"SELECT Xb FROM bingren WHERE Id = 2", store::Value()},
        {"SELECT Nl FROM bingren WHERE Id = 2", store::Value()},
        {"SELECT Czrq FROM bingren WHERE Id = 2", store::Value()},
        {"SELECT Nl FROM bingren WHERE Id = 7", 0},
        {"SELECT Czrq FROM bingren WHERE Id = 7", "1899-12-30"},
        {"SELECT group_concat(Id || ':' || Brid) FROM binglitw", "1:1,4:7"},
        {"SELECT Xbs FROM binglitw WHERE Id = 1", kLongHistory},
        {"SELECT Jcsj FROM binglitw WHERE Id = 1", "血压130/85"},
        {"SELECT Chufang FROM binglitw WHERE Id = 1", "布洛芬"},
        {"SELECT Liaocheng FROM binglitw WHERE Id = 1", 7},
        {"SELECT Fzyysj FROM binglitw WHERE Id = 1", "2007-07-08"},
        {"SELECT Ywjl FROM binglitw WHERE Id = 1", store::Blob(kStoredPicture.begin(), kStoredPicture.end())},
        {"SELECT Ywjl FROM binglitw WHERE Id = 4", store::Blob(kBmp.begin(), kBmp.end())},
        {"SELECT Xbs FROM binglitw WHERE Id = 4", store::Value()},
        {"SELECT Bcwz FROM binglitw WHERE Id = 4", "肝"},
    };
    for (const auto& e : expects) EXPECT_TRUE(cell(dir, e.sql) == e.value) << e.sql;

    // New numbers continue after the highest kept one.
    auto db = store::Database::open(dir);
    store::Row patient(casebookDecl().tables[0].fields.size());
    patient[1] = store::Value("赵六");
    EXPECT_EQ(db->insert(casebookDecl().tables[0], patient), 8);
    store::Row visit(casebookDecl().tables[1].fields.size());
    visit[1] = store::Value(8);
    EXPECT_EQ(db->insert(casebookDecl().tables[1], visit), 5);

    const auto checked = home.run({"check", "casebook"});
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
}

TEST(Import, StockTablesKeepCurrencyBitsDatesAndTextWhateverTheFileNameCase) {
    ToolHome home;
    const std::string src = home.sub("crkdata");
    fs::create_directories(src);
    const auto& d = drugstockDecl();
    const double third = 10.0 / 3.0;
    fixture::writeTable(src, tableOf(*d.findTable("kucun.db"),
                                     {{{"Bianma", "YP001"}, {"Pingming", "阿莫西林胶囊"}, {"Kucun", std::int64_t{-3}},
                                       {"Rukuzje", third}, {"Pjrkj", 0.1}, {"Beizhu", "冷藏"}}},
                                     "KUCUN.DB"));
    fixture::writeTable(src, tableOf(*d.findTable("gongyingshang.db"),
                                     {{{"Gysbianma", "G01"}, {"Gysmc", "华东医药公司"}}}));
    fixture::writeTable(src, tableOf(*d.findTable("ruku.DB"),
                                     {{{"Rkdbianhao", "R2007070101"}, {"Bianma", "YP001"},
                                       {"Rkriqi", paradoxDate(2007, 7, 1)}, {"Rkshuliang", std::int64_t{3}},
                                       {"Rkdanjia", third}, {"Rkbz", "已记库存"}},
                                      {{"Rkdbianhao", "R2007070101"}, {"Bianma", "YP001"}}}));
    fixture::writeTable(src, tableOf(*d.findTable("chuku.db"), {}, "Chuku.db"));

    const std::string dir = home.sub("stock");
    std::ostringstream progress;
    const auto report = storetool::importParadox(d, src, dir, progress);
    ASSERT_EQ(report.tables.size(), 4u);
    EXPECT_EQ(report.tables[2].imported, 2u);
    EXPECT_EQ(report.tables[3].read, 0u);

    const auto rukuzje = cell(dir, "SELECT Rukuzje FROM kucun");
    ASSERT_TRUE(rukuzje.isFloat());
    double got = rukuzje.asFloat();
    EXPECT_EQ(std::memcmp(&got, &third, sizeof got), 0) << got;
    EXPECT_TRUE(cell(dir, "SELECT Pjrkj FROM kucun") == store::Value(0.1));
    EXPECT_TRUE(cell(dir, "SELECT Kucun FROM kucun") == store::Value(-3));
    EXPECT_TRUE(cell(dir, "SELECT Chukuzje FROM kucun") == store::Value());
    EXPECT_TRUE(cell(dir, "SELECT Pingming FROM kucun") == store::Value("阿莫西林胶囊"));
    EXPECT_TRUE(cell(dir, "SELECT Gysmc FROM gongyingshang") == store::Value("华东医药公司"));
    EXPECT_TRUE(cell(dir, "SELECT Rkriqi FROM ruku WHERE Rkbz = '已记库存'") == store::Value("2007-07-01"));
    EXPECT_TRUE(cell(dir, "SELECT count(*) FROM ruku WHERE Rkdbianhao = 'R2007070101'") == store::Value(2));
}

TEST(Import, RowsThatCannotComeAcrossAreListedWithTheReason) {
    ToolHome home;
    const std::string src = home.sub("old");
    fs::create_directories(src);
    const auto& t = casebookDecl().tables;
    fixture::writeTable(src, tableOf(t[0], {{{"Id", std::int64_t{1}}, {"Xm", "张三"}},
                                            {{"Id", std::int64_t{1}}, {"Xm", "张三重复"}},
                                            {{"Id", std::int64_t{2}}, {"Xm", Bytes{"\x81\x20"}}},
                                            {{"Id", std::int64_t{3}}, {"Xm", "王五"}}}));
    fixture::writeTable(src, tableOf(t[1], {}));

    const auto r = home.run({"import", "casebook", src, home.sub("new")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "bingren.DB: 4 rows read, 2 imported, 2 refused")) << r.output;
    EXPECT_TRUE(contains(r.output, "row 2: 病历号 1 appears twice")) << r.output;
    EXPECT_TRUE(contains(r.output, "row 3: field Xm (姓名) is not valid code page 936 text")) << r.output;
    EXPECT_TRUE(cell(home.sub("new"), "SELECT group_concat(Xm) FROM bingren") == store::Value("张三,王五"));
}

// A source directory that is made unusable in one way.
struct BadSource {
    const char* name;
    std::function<void(const std::string& src)> spoil;
    const char* message;
};

TEST(Import, BadSourcesLeaveNoStoreAndTheOldTablesUntouched) {
    const auto& t = casebookDecl().tables;
    const BadSource cases[] = {
        {"a field of another kind",
         [&](const std::string& src) {
             auto layout = tableOf(t[0], patients());
             layout.fields[3] = {"Nl", paradox::kAlpha, 4};
             for (auto& row : layout.rows) row[3] = Cell{};
             fixture::writeTable(src, layout);
         },
         "field Nl (年龄) is alpha in the old table; the program keeps 16-bit integer"},
        {"a missing field",
         [&](const std::string& src) {
             auto layout = tableOf(t[0], patients());
             layout.fields.pop_back();
             for (auto& row : layout.rows) row.pop_back();
             fixture::writeTable(src, layout);
         },
         "field Jtcy (家庭成员) is missing"},
        {"a missing table", [](const std::string& src) { fs::remove(src + "/binglitw.DB"); },
         "binglitw.DB is missing from"},
        {"a truncated table",
         [](const std::string& src) { fs::resize_file(src + "/binglitw.DB", fs::file_size(src + "/binglitw.DB") - 100); },
         "binglitw.DB is truncated"},
        {"a file that is no Paradox table",
         [](const std::string& src) { tooltest::writeFile(src + "/bingren.DB", "Id,Xm\n1,张三\n"); },
         "bingren.DB is not a Paradox table"},
        {"a chain of data blocks that loops",
         [](const std::string& src) {
             // The first data block (right after the header) names itself as the next one.
             std::string bytes = tooltest::fileBytes(src + "/binglitw.DB");
             const std::size_t block = static_cast<unsigned char>(bytes[2]) | static_cast<unsigned char>(bytes[3]) << 8;
             bytes[block] = 1;
             bytes[block + 1] = 0;
             tooltest::writeFile(src + "/binglitw.DB", bytes);
         },
         "binglitw.DB is damaged: its chain of data blocks is broken"},
        {"memos and pictures without their file", [](const std::string& src) { fs::remove(src + "/binglitw.MB"); },
         "binglitw.MB is missing"},
        {"a header whose record count and block numbers are zeroed",
         [](const std::string& src) {
             // The data block is still in the file; the header says there is none.
             std::string bytes = tooltest::fileBytes(src + "/binglitw.DB");
             for (std::size_t i = 6; i < 16; ++i) bytes[i] = 0;
             tooltest::writeFile(src + "/binglitw.DB", bytes);
         },
         "binglitw.DB is damaged: its header"},
        {"a text field turned into currency in the header",
         [](const std::string& src) {
             // Each field's type and size follow the fixed part of the header.
             std::string bytes = tooltest::fileBytes(src + "/bingren.DB");
             const std::size_t fieldInfo = static_cast<unsigned char>(bytes[0x39]) >= 5 ? 0x78 : 0x58;
             const int dzyx = casebookDecl().tables[0].fieldIndex("Dzyx");
             ASSERT_EQ(bytes[fieldInfo + 2 * static_cast<std::size_t>(dzyx)], paradox::kAlpha);
             bytes[fieldInfo + 2 * static_cast<std::size_t>(dzyx)] = paradox::kCurrency;
             tooltest::writeFile(src + "/bingren.DB", bytes);
         },
         // A currency field is 8 bytes: the header no longer agrees with itself.
         "bingren.DB is damaged: field Dzyx (currency) has 40 bytes"},
        {"a short integer of the wrong size in the header",
         [](const std::string& src) {
             // Age takes two bytes more, the employer two less: the record
             // size still adds up, but no reader may copy 4 bytes into a short.
             std::string bytes = tooltest::fileBytes(src + "/bingren.DB");
             const std::size_t fieldInfo = static_cast<unsigned char>(bytes[0x39]) >= 5 ? 0x78 : 0x58;
             const auto sizeAt = [&](const char* name) {
                 return fieldInfo + 2 * static_cast<std::size_t>(casebookDecl().tables[0].fieldIndex(name)) + 1;
             };
             bytes[sizeAt("Nl")] = 4;
             bytes[sizeAt("Gzdw")] = 38;
             tooltest::writeFile(src + "/bingren.DB", bytes);
         },
         "bingren.DB is damaged: field Nl (short integer) has 4 bytes"},
        // Found by fuzzing: pxlib spent seconds and hundreds of MB reading
        // 55,883 field descriptions from beyond the header.
        {"a field count beyond its header",
         [](const std::string& src) {
             std::string bytes = tooltest::fileBytes(src + "/binglitw.DB");
             bytes[0x21] = '\x4b';
             bytes[0x22] = '\xda';
             tooltest::writeFile(src + "/binglitw.DB", bytes);
         },
         "binglitw.DB is damaged: its header counts 55883 fields, more than it has room for"},
        // Found by fuzzing: pxlib read data block headers for ever.
        {"a table of an unknown version",
         [](const std::string& src) {
             std::string bytes = tooltest::fileBytes(src + "/binglitw.DB");
             bytes[0x39] = 13;
             tooltest::writeFile(src + "/binglitw.DB", bytes);
         },
         "binglitw.DB is damaged or of an unknown Paradox version (13)"},
        // Found by fuzzing: pxlib copied an 8-byte long integer field into its
        // 4-byte buffer (stack smashing in the reader).
        {"a number field of the wrong size",
         [](const std::string& src) {
             std::string b = tooltest::fileBytes(src + "/binglitw.DB");
             const std::size_t start = static_cast<unsigned char>(b[0x39]) >= 5 ? 0x78 : 0x58;
             const int fields = static_cast<unsigned char>(b[0x21]);
             std::size_t longField = 0, alphaField = 0;
             for (int i = 0; i < fields; ++i) {
                 const std::size_t at = start + 2 * static_cast<std::size_t>(i);
                 if (b[at] == paradox::kLong && !longField) longField = at;
                 if (b[at] == paradox::kAlpha && static_cast<unsigned char>(b[at + 1]) > 4 && !alphaField) alphaField = at;
             }
             ASSERT_TRUE(longField && alphaField);
             // The record size still adds up.
             b[longField + 1] = static_cast<char>(b[longField + 1] + 4);
             b[alphaField + 1] = static_cast<char>(b[alphaField + 1] - 4);
             tooltest::writeFile(src + "/binglitw.DB", b);
         },
         "binglitw.DB is damaged: field Brid (long integer) has 8 bytes"},
        // Made sparse, so the test writes next to nothing.
        {"a table larger than the limit",
         [](const std::string& src) { fs::resize_file(src + "/bingren.DB", 65ull * 1024 * 1024); },
         "bingren.DB is too large: 65 MB, more than the 64 MB allowed."},
    };
    for (const auto& c : cases) {
        ToolHome home;
        const std::string src = home.sub("old");
        writeCasebookSources(src);
        c.spoil(src);
        const auto before = snapshot(src);
        const std::string dir = home.sub("new");

        const auto r = home.run({"import", "casebook", src, dir});
        EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.output;
        EXPECT_TRUE(contains(r.output, c.message)) << c.name << ": " << r.output;
        EXPECT_TRUE(contains(r.output, "Nothing was imported")) << c.name << ": " << r.output;
        EXPECT_FALSE(fs::exists(dir)) << c.name;
        EXPECT_EQ(snapshot(src), before) << c.name;
    }
}

TEST(Import, AReaderThatCrashesLeavesNothingBehind) {
    ToolHome home;
    const std::string src = home.sub("old");
    writeCasebookSources(src);
    const std::string dir = home.sub("new");
    fs::create_directories(dir);

    // Reads the headers and a row as the real reader does, then dies as
    // pxlib does on some damaged blob files (it aborts on a smashed stack).
    storetool::ImportOptions crashing;
    crashing.reader = [](const std::vector<paradox::SourceFiles>& files, paradox::FrameWriter& out) {
        std::vector<std::unique_ptr<paradox::Table>> open;
        for (std::uint32_t i = 0; i < files.size(); ++i) {
            open.push_back(std::make_unique<paradox::Table>(files[i].db, files[i].mb));
            paradox::Frame h;
            h.kind = paradox::Frame::Header;
            h.table = i;
            h.fields = open.back()->fields();
            h.recordCount = static_cast<std::uint32_t>(open.back()->recordCount());
            out.send(h);
        }
        paradox::Frame begin;
        begin.kind = paradox::Frame::Begin;
        out.send(begin);
        paradox::Frame row;
        row.kind = paradox::Frame::Row;
        std::string reason;
        open[0]->read(0, row.values, reason);
        out.send(row);
        begin.table = 1;
        out.send(begin);
        out.flush();
        std::abort();
    };
    std::ostringstream progress;
    try {
        storetool::importParadox(casebookDecl(), src, dir, progress, crashing);
        FAIL() << "the import went on after its reader crashed";
    } catch (const store::Error& e) {
        EXPECT_TRUE(contains(e.what(), "Reading binglitw.DB failed: it crashed")) << e.what();
        EXPECT_TRUE(contains(e.what(), "nothing was imported")) << e.what();
    }
    EXPECT_TRUE(fs::is_empty(dir)) << "left behind: " << fs::directory_iterator(dir)->path();
}

TEST(Import, WritesOnlyIntoANewOrEmptyStore) {
    ToolHome home;
    const std::string src = home.sub("old");
    writeCasebookSources(src);

    const std::string full = home.sub("full");
    store::Database::create(full, casebookDecl());
    {
        auto db = store::Database::open(full);
        store::Row p(casebookDecl().tables[0].fields.size());
        p[1] = store::Value("现有病人");
        db->insert(casebookDecl().tables[0], p);
    }
    const std::string storeBytes = tooltest::fileBytes(store::storePath(full));
    const auto refused = home.run({"import", "casebook", src, full});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_TRUE(contains(refused.output, "A store with data already exists")) << refused.output;
    EXPECT_EQ(tooltest::fileBytes(store::storePath(full)), storeBytes);

    // A store just made by create (as the run script does) takes the import.
    const std::string empty = home.sub("empty");
    ASSERT_EQ(home.run({"create", "casebook", empty}).exitCode, 0);
    const auto taken = home.run({"import", "casebook", src, empty});
    EXPECT_EQ(taken.exitCode, 0) << taken.output;
    EXPECT_TRUE(cell(empty, "SELECT count(*) FROM bingren") == store::Value(3));
    struct stat st {};
    ASSERT_EQ(::stat(store::storePath(empty).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(empty), fs::directory_iterator()), 1) << "only the store is left";
}

// The work directories an import makes in the data directory.
std::vector<std::string> workDirs(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(".import-", 0) == 0) out.push_back(e.path().string());
    return out;
}

// Starts an import in a process of its own whose table reader stops after
// the first row, as if stuck, and kills the import once it is writing the
// new store: what it made stays in the data directory.
void killImportWhileWriting(const std::string& src, const std::string& dir) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(progress[0]);
        storetool::ImportOptions stuck;
        stuck.reader = [](const std::vector<paradox::SourceFiles>& files, paradox::FrameWriter& out) {
            std::vector<std::unique_ptr<paradox::Table>> open;
            for (std::uint32_t i = 0; i < files.size(); ++i) {
                open.push_back(std::make_unique<paradox::Table>(files[i].db, files[i].mb));
                paradox::Frame h;
                h.kind = paradox::Frame::Header;
                h.table = i;
                h.fields = open.back()->fields();
                h.recordCount = static_cast<std::uint32_t>(open.back()->recordCount());
                out.send(h);
            }
            if (!out.awaitGoAhead()) return;
            paradox::Frame begin;
            begin.kind = paradox::Frame::Begin;
            out.send(begin);
            out.flush();
            ::pause();  // until the importer's end takes it along
        };
        struct ProgressOut : std::streambuf {
            int fd;
            int overflow(int c) override {
                const char ch = static_cast<char>(c);
                return c == EOF || ::write(fd, &ch, 1) == 1 ? c : EOF;
            }
        } buf;
        buf.fd = progress[1];
        std::ostream out(&buf);
        try {
            storetool::importParadox(casebookDecl(), src, dir, out, stuck);
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(progress[1]);
    // "Reading <table>" comes once the new store is being written.
    std::string seen;
    char c = 0;
    while (seen.find("Reading ") == std::string::npos && ::read(progress[0], &c, 1) == 1) seen += c;
    ::close(progress[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_NE(seen.find("Reading "), std::string::npos) << seen;
}

TEST(Import, WhatAKilledImportLeftIsOwnerOnlyAndTheNextImportOrCreateRemovesIt) {
    for (const char* next : {"import", "create"}) {
        SCOPED_TRACE(next);
        ToolHome home;
        const std::string src = home.sub("old");
        writeCasebookSources(src);
        const std::string dir = home.sub("new");
        killImportWhileWriting(src, dir);
        const auto left = workDirs(dir);
        ASSERT_EQ(left.size(), 1u);
        struct stat st {};
        ASSERT_EQ(::stat(left[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_FALSE(fs::exists(store::storePath(dir)));

        const auto r = std::string(next) == "import" ? home.run({"import", "casebook", src, dir})
                                                     : home.run({"create", "casebook", dir});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(workDirs(dir).empty()) << left[0];
        EXPECT_TRUE(fs::exists(store::storePath(dir)));
    }
}

TEST(Import, LeftoverFilesOfAReadOnlyReaderDoNotBlockTheImportIntoAnEmptyStore) {
    ToolHome home;
    const std::string src = home.sub("old");
    writeCasebookSources(src);
    const std::string empty = home.sub("empty");
    ASSERT_EQ(home.run({"create", "casebook", empty}).exitCode, 0);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(store::storePath(empty).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "SELECT count(*) FROM bingren", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_TRUE(fs::exists(store::storePath(empty) + "-shm"));
    const auto r = home.run({"import", "casebook", src, empty});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(cell(empty, "SELECT count(*) FROM bingren") == store::Value(3));

    // A program that has the store open still keeps the import away.
    auto running = store::Database::open(empty);
    running->query("SELECT count(*) FROM bingren", {});
    const std::string other = home.sub("other");
    ASSERT_EQ(home.run({"create", "casebook", other}).exitCode, 0);
    auto runningOnEmpty = store::Database::open(other);
    runningOnEmpty->query("SELECT count(*) FROM bingren", {});
    const auto refused = home.run({"import", "casebook", src, other});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_TRUE(contains(refused.output, "is in use by a program")) << refused.output;
}

}  // namespace

// A memo or picture whose length is beyond the limit of outside input is
// not read; its record is refused with the reason (a small limit stands in
// for 64 MB).
TEST(Import, AContentBeyondTheInputLimitIsNotRead) {
    ToolHome home;
    const std::string src = home.sub("old");
    fs::create_directories(src);
    const std::string longNote(20000, 'x');
    fixture::writeTable(src, tableOf(casebookDecl().tables[1],
                                     {{{"Id", std::int64_t{1}}, {"Brid", std::int64_t{1}}, {"Xbs", longNote}},
                                      {{"Id", std::int64_t{2}}, {"Brid", std::int64_t{1}}, {"Xbs", "短"}}}));
    const std::uint64_t dbSize = fs::file_size(src + "/binglitw.DB");
    ASSERT_LT(dbSize, 20000u);
    store::setInputLimit(dbSize);
    paradox::Table table(src + "/binglitw.DB", src + "/binglitw.MB");
    std::vector<paradox::Value> values;
    std::string refusal, reason;
    const bool first = table.read(0, values, refusal);
    const bool second = table.read(1, values, reason);
    store::setInputLimit(store::kDefaultInputLimit);
    EXPECT_FALSE(first);
    EXPECT_TRUE(contains(refusal, "field Xbs is too large: 20000 bytes, more than the")) << refusal;
    EXPECT_TRUE(second) << reason;
    paradox::Table again(src + "/binglitw.DB", src + "/binglitw.MB");
    EXPECT_TRUE(again.read(0, values, reason)) << reason;
    EXPECT_EQ(std::get<std::string>(values[static_cast<std::size_t>(casebookDecl().tables[1].fieldIndex("Xbs"))]),
              longNote);
}
