// The programs' local SQL run on both stores: the SQLite store as the
// programs open it (with its cp936 collation) and, translated, a PostgreSQL
// server; the rows, their order and the result column names must agree.
//
// The server is the one CLINIC_TEST_SERVER names (a libpq connection string
// to a throwaway server's maintenance database, as superuser); without it
// this program starts a server of its own in a temporary directory and stops
// it when the tests are over, whatever their outcome.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/store/database.h"
#include "platform/store/server_sql.h"
#include "platform/store/sql_names.h"
#include "platform/text/text.h"
#include "tests/support/temp_dir.h"

namespace {

using store::Value;

// ---- the server ---------------------------------------------------------

class Connection {
public:
    // With the last argument 1, libpq expands the first dbname as a whole connection string, and a
    // later dbname overrides the database named in it. For an empty dbname the second key is null,
    // which ends the list, so the connection string alone decides.
    explicit Connection(const std::string& conninfo, const std::string& dbname = {}) {
        const char* keys[] = {"dbname", dbname.empty() ? nullptr : "dbname", nullptr};
        const char* values[] = {conninfo.c_str(), dbname.c_str(), nullptr};
        conn_ = PQconnectdbParams(keys, values, 1);
        if (PQstatus(conn_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn_));
    }
    ~Connection() { PQfinish(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

    // Runs one statement with its parameters sent as text and their types left to the server to
    // infer. A result that is neither a finished command nor a set of rows becomes an exception
    // that carries the statement.
    Result exec(const std::string& sql, const std::vector<Value>& params = {}) {
        std::vector<std::string> texts;
        // The texts are all in place before the first pointer is taken. Filling both lists in one
        // loop would leave dangling pointers, since a growing vector moves its strings.
        for (const Value& v : params) texts.push_back(v.isNull() ? std::string() : textOf(v));
        std::vector<const char*> ptrs;
        // A null pointer is how libpq takes SQL NULL, whereas an empty text is sent as an empty
        // string. The tables hold both, so the two must not merge here.
        for (std::size_t i = 0; i < params.size(); ++i) ptrs.push_back(params[i].isNull() ? nullptr : texts[i].c_str());
        Result r(PQexecParams(conn_, sql.c_str(), static_cast<int>(ptrs.size()), nullptr, ptrs.data(), nullptr,
                              nullptr, 0),
                 &PQclear);
        const ExecStatusType s = PQresultStatus(r.get());
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
            throw std::runtime_error(sql + ": " + PQresultErrorMessage(r.get()));
        return r;
    }

    // Serves both ways: it writes parameters for the server and turns SQLite's values into the
    // text the server's answers are compared with. Other kinds of value all give the same
    // placeholder, so they could not be told apart; the tables here declare no such column.
    static std::string textOf(const Value& v) {
        if (v.isInt()) return std::to_string(v.asInt());
        if (v.isFloat()) {
            // to_chars gives the shortest digits that read back as the same number, so 1.25 stays
            // 1.25 and 1.0 becomes 1. At most 24 characters are needed for a double, so the buffer
            // suffices.
            char buf[32];
            return std::string(buf, std::to_chars(buf, buf + sizeof buf, v.asFloat()).ptr);
        }
        if (v.isText()) return v.asText();
        return "<blob>";
    }

private:
    PGconn* conn_;
};

// An unset variable and an empty one both give the empty string, which main takes as no server
// given. It is read afresh on each call, so a value set later by main's child process is seen.
std::string serverConninfo() {
    const char* s = std::getenv("CLINIC_TEST_SERVER");
    return s ? s : "";
}

// ---- the tables, the same on both stores ------------------------------

store::ProgramDecl declaration() {
    using store::Kind;
    store::TableDecl bingren{"bingren.DB",
                             {{"Id", Kind::AutoInc, 0, "Id"},
                              {"Xm", Kind::Text, 8, "Xm"},
                              {"Xb", Kind::Text, 2, "Xb"},
                              {"Nl", Kind::Int16, 0, "Nl"},
                              {"Gzdw", Kind::Text, 30, "Gzdw"},
                              {"Lxdh", Kind::Text, 15, "Lxdh"}},
                             {}};
    store::TableDecl kucun{"kucun.DB",
                           {{"Bianma", Kind::Text, 10, "Bianma"},
                            {"Pingming", Kind::Text, 20, "Pingming"},
                            {"Guige", Kind::Text, 12, "Guige"},
                            {"Changjia", Kind::Text, 20, "Changjia"},
                            {"Pihao", Kind::Text, 10, "Pihao"},
                            {"Kucun", Kind::Int32, 0, "Kucun"},
                            {"Pjrkj", Kind::Currency, 0, "Pjrkj"},
                            {"Pjckj", Kind::Currency, 0, "Pjckj"}},
                           {}};
    // Stock-in and stock-out have the same shape and differ only in the prefix of their columns:
    // "Rk" gives Rkdbianhao and Rkriqi, "Ck" gives Ckdbianhao and Ckriqi. Bianma has no prefix in
    // either, so one WHERE clause fits both halves of the ledger. Names and order must stay in
    // step with kServerTables.
    auto stockTable = [](const char* file, const char* prefix) {
        const std::string p = prefix;
        return store::TableDecl{file,
                                {{p + "dbianhao", Kind::Text, 11, "No"},
                                 {"Bianma", Kind::Text, 10, "Bianma"},
                                 {p + "riqi", Kind::Date, 0, "Riqi"},
                                 {p + "shuliang", Kind::Int32, 0, "Shuliang"},
                                 {p + "danjia", Kind::Currency, 0, "Danjia"},
                                 {p + "bz", Kind::Text, 20, "Bz"}},
                                {}};
    };
    return {"drugs and patients", "", {bingren, kucun, stockTable("ruku.DB", "Rk"), stockTable("chuku.DB", "Ck")}};
}

// The server's tables as the server store makes them: names in lower case,
// the drug tables with their hidden key column rowid.
const char* const kServerTables[] = {
    "CREATE TABLE bingren (id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, xm text, xb text, nl smallint, "
    "gzdw text, lxdh text)",
    "CREATE TABLE kucun (rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, bianma text, pingming text, guige "
    "text, changjia text, pihao text, kucun integer, pjrkj double precision, pjckj double precision)",
    "CREATE TABLE ruku (rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, rkdbianhao text, bianma text, rkriqi "
    "date, rkshuliang integer, rkdanjia double precision, rkbz text)",
    "CREATE TABLE chuku (rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, ckdbianhao text, bianma text, "
    "ckriqi date, ckshuliang integer, ckdanjia double precision, ckbz text)",
};

// Patients' names of every sort the name search and its order meet: common
// and rarer Chinese characters (both levels of GB2312, the rest of GBK),
// characters outside GBK and those whose bytes the server's conversion gives
// otherwise, letters of both cases in ASCII and beyond, the wildcards and a
// backslash as ordinary characters, the empty name and none.
const char* const kNames[] = {
    "张三", "李四", "王五", "啊", "亍", "丌", "乜", "丂", "张三丰", "A张", "a张", "alice", "Bob", "bob2", "BOB3",
    "Ａｂ", "ａ", "Σσ", "σ", "a\\b", "a_b", "axb", "50%", "O'Neil", "𠀀", "😀", "€", "€A", "ḿ", "︐", "\u9fb4",
    "\ue78d", "\ue78d1", "\U000e0041xy", "xz", "", nullptr,
};

struct Drug {
    const char *code, *name;
    int stock;
    double in, out;
};
// A01 and a01 differ only in case, so a search for %A0% has to find both. The empty code and the
// missing one are separate cases: LIKE '%%' matches the empty code but not null, which leaves five
// of the six drugs.
const Drug kDrugs[] = {
    {"A01", "阿莫西林", 10, 1.25, 1.5}, {"a01", "头孢", 3, 2.5, 3.0}, {"B02", "氨茶碱", 0, 0.1, 0.2},
    {"", "空编码", 1, 1.0, 1.0},        {nullptr, "无编码", 2, 0.5, 0.75}, {"yp1", "胺碘酮", 5, 3.25, 4.0},
};

struct Booking {
    const char *no, *code, *date;
    int quantity;
    double price;
    const char* note;
};
// The dates are chosen so that each sort key of the ledger decides something. For A01 the order is
// C2 (3 January), R2 (4 January), then R1, R5 and C1, all on the 5th: receipts come before issues
// by Side, and R1 before R5 by row number.
const Booking kReceipts[] = {
    {"R1", "A01", "2026-01-05", 10, 1.25, "first"}, {"R2", "A01", "2026-01-04", 2, 1.5, nullptr},
    {"R3", nullptr, "2026-01-05", 1, 1.0, "no code"}, {"R4", "a01", "2026-01-05", 3, 2.5, ""},
    {"R5", "A01", "2026-01-05", 4, 1.0, "same day"}, {"R6", "", "2026-01-06", 1, 1.0, "empty code"},
};
const Booking kIssues[] = {
    {"C1", "A01", "2026-01-05", 5, 1.5, "out"}, {"C2", "A01", "2026-01-03", 1, 1.5, nullptr},
    {"C3", nullptr, "2026-01-01", 1, 1.0, "no code"}, {"C4", "B02", "2026-01-05", 2, 0.2, "b"},
};

// Keeps a null pointer apart from "": the first becomes SQL NULL, the second an empty text.
Value maybe(const char* s) { return s ? Value(s) : Value(); }

// ---- the comparison -----------------------------------------------------

constexpr const char* kNull = "<null>";

// Both stores' answers are reduced to this one form, all text, so they can be compared with ==.
// Nulls are written as kNull, which keeps them distinct from empty texts.
struct Rows {
    std::vector<std::string> columns;  // ASCII lower case: names are matched ignoring case
    std::vector<std::vector<std::string>> rows;
};

// Both stores are filled once for the whole suite, and the tests only read them. That is why the
// members are static and why a test that writes would disturb the others.
class ServerSqlCompare : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This connection stays open for the whole suite, because PostgreSQL cannot drop a
        // database from a connection to that same database.
        maintenance_ = new Connection(serverConninfo());
        // The process id keeps two runs on the same server from using one database.
        dbName_ = "clinic_sql_" + std::to_string(getpid());
        // PostgreSQL lets a new database differ from its template in encoding and locale only when
        // the template is template0. With the C locale the order of texts does not hang on the
        // language settings of the machine.
        maintenance_->exec("CREATE DATABASE " + dbName_ +
                           " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
        server_ = new Connection(serverConninfo(), dbName_);
        for (const char* sql : kServerTables) server_->exec(sql);
        dir_ = new testsupport::TempDir;
        store::Database::create(dir_->path(), declaration());
        sqlite_ = store::Database::open(dir_->path()).release();

        // Every row goes into both stores in the same order, so the numbers each store gives out
        // itself, Id and rowid, agree as well. The lookup returns the one and the ledger sorts by
        // the other.
        for (const char* name : kNames)
            both("INSERT INTO bingren (Xm, Xb, Nl) VALUES (?, ?, ?)", {maybe(name), Value("男"), Value(30)});
        for (const Drug& d : kDrugs)
            both("INSERT INTO kucun (Bianma, Pingming, Guige, Kucun, Pjrkj, Pjckj) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                 {maybe(d.code), Value(d.name), Value("10mg"), Value(d.stock), Value(d.in), Value(d.out)});
        for (const Booking& b : kReceipts)
            both("INSERT INTO ruku (Rkdbianhao, Bianma, Rkriqi, Rkshuliang, Rkdanjia, Rkbz) VALUES (?, ?, ?, ?, ?, ?)",
                 {Value(b.no), maybe(b.code), Value(b.date), Value(b.quantity), Value(b.price), maybe(b.note)});
        for (const Booking& b : kIssues)
            both("INSERT INTO chuku (Ckdbianhao, Bianma, Ckriqi, Ckshuliang, Ckdanjia, Ckbz) VALUES (?, ?, ?, ?, ?, ?)",
                 {Value(b.no), maybe(b.code), Value(b.date), Value(b.quantity), Value(b.price), maybe(b.note)});
    }

    static void TearDownTestSuite() {
        // The order matters: the SQLite store is closed before its directory is removed, and the
        // server connection before DROP DATABASE, which is refused while a session is still
        // connected.
        delete sqlite_;
        delete dir_;
        delete server_;
        // The connection is null when the first step of the set-up threw. Deleting a null pointer
        // is harmless, but running a statement needs a live connection.
        if (maintenance_) maintenance_->exec("DROP DATABASE IF EXISTS " + dbName_);
        delete maintenance_;
    }

    // SQLite gets the statement as written and the server its translation, so the inserts exercise
    // both placeholder styles, ? and ?1. A failed ASSERT leaves only this function; the set-up
    // goes on with the next row.
    static void both(const std::string& sql, const std::vector<Value>& params) {
        sqlite_->query(sql, params);
        const store::ServerSql s = store::toServerSql(sql);
        ASSERT_EQ(s.parameterCount, static_cast<int>(params.size()));
        server_->exec(s.text, params);
    }

    static Rows onSqlite(const std::string& sql, const std::vector<Value>& params) {
        const store::ResultSet rs = sqlite_->query(sql, params);
        Rows out;
        for (const store::Column& c : rs.columns) out.columns.push_back(text::asciiLower(c.name));
        for (const store::Row& row : rs.rows) {
            std::vector<std::string> r;
            for (const Value& v : row) r.push_back(v.isNull() ? kNull : Connection::textOf(v));
            out.rows.push_back(std::move(r));
        }
        return out;
    }

    static Rows onServer(const std::string& sql, const std::vector<Value>& params) {
        const store::ServerSql s = store::toServerSql(sql);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns Rows.
        EXPECT_EQ(s.parameterCount, static_cast<int>(params.size()));
        const Connection::Result r = server_->exec(s.text, params);
        Rows out;
        for (int c = 0; c < PQnfields(r.get()); ++c) out.columns.push_back(text::asciiLower(PQfname(r.get(), c)));
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            std::vector<std::string> row;
            // PQgetvalue gives an empty string for null too, so PQgetisnull has to be asked first.
            for (int c = 0; c < PQnfields(r.get()); ++c)
                row.push_back(PQgetisnull(r.get(), i, c) ? kNull : PQgetvalue(r.get(), i, c));
            out.rows.push_back(std::move(row));
        }
        return out;
    }

    static Connection* maintenance_;
    static Connection* server_;
    static std::string dbName_;
    static testsupport::TempDir* dir_;
    static store::Database* sqlite_;
};

Connection* ServerSqlCompare::maintenance_ = nullptr;
Connection* ServerSqlCompare::server_ = nullptr;
std::string ServerSqlCompare::dbName_;
testsupport::TempDir* ServerSqlCompare::dir_ = nullptr;
store::Database* ServerSqlCompare::sqlite_ = nullptr;

struct Statement {
    std::string sql;
    std::vector<Value> params;
    bool ordered;     // false: the statement leaves the order open, rows are compared as a set
    int atLeastRows;  // the case is worth its name only when it finds rows
};

// IFNULL lets the patient without a name match a pattern such as %%. That row also tests the
// order: SQLite puts nulls first, PostgreSQL by default last, so the translation has to settle
// where it goes.
const std::string kLookup =
    "SELECT Id, Xm, Xb, Nl, Gzdw, Lxdh FROM bingren WHERE IFNULL(Xm, '') LIKE ? ORDER BY Xm COLLATE cp936";
// {W} marks the place of the WHERE clause in both halves. The result columns take their names from
// the first SELECT, and Side, 0 or 1, tells receipts from issues.
const std::string kLedger =
    "SELECT 0 AS Side, Rkdbianhao AS Danhao, IFNULL(Bianma, '') AS Bianma, Rkriqi AS Riqi, Rkshuliang AS Shuliang, "
    "Rkdanjia AS Danjia, Rkbz AS Beizhu, rowid AS Xuhao FROM ruku{W} UNION ALL SELECT 1, Ckdbianhao, IFNULL(Bianma, "
    "''), Ckriqi, Ckshuliang, Ckdanjia, Ckbz, rowid FROM chuku{W} ORDER BY Bianma, Riqi, Side, Xuhao";

// With oneDrug each half gets a ? of its own, so the caller passes the code twice. The search
// starts from the beginning every time and ends because the inserted clause contains no {W}.
std::string ledger(bool oneDrug) {
    std::string sql = kLedger;
    const std::string where = oneDrug ? " WHERE IFNULL(Bianma, '') = ?" : "";
    for (std::size_t at; (at = sql.find("{W}")) != std::string::npos;) sql.replace(at, 3, where);
    return sql;
}

// The Chinese aliases put the result column names to the test as well, since lowering ASCII
// letters leaves them as they are.
std::string search(const char* column) {
    using store::quoteIdent;
    return "SELECT " + quoteIdent("Bianma") + " AS " + quoteIdent("编码") + ", " + quoteIdent("Pingming") + " AS " +
           quoteIdent("品名") + ", " + quoteIdent("Guige") + " AS " + quoteIdent("规格") + " FROM " +
           quoteIdent("kucun") + " WHERE " + quoteIdent(column) + " LIKE ?1";
}

TEST_F(ServerSqlCompare, TheProgramsStatementsGiveTheSameRowsInTheSameOrder) {
    // The minimum counts follow from the rows above: %张% finds 张三, 张三丰, A张 and a张, while 张_ finds
    // 张三 but not 张三丰. The pattern yp has no wildcard and the code is yp1, so its minimum is 0 and
    // the stores only have to agree.
    const Statement statements[] = {
        // The name search: every name in cp936 order, then the patterns.
        {kLookup, {Value("%%")}, true, 30},
        {kLookup, {Value("%张%")}, true, 4},
        {kLookup, {Value("张_")}, true, 1},
        {kLookup, {Value("%b%")}, true, 3},    // ASCII letters fold
        {kLookup, {Value("%ａ%")}, true, 1},   // fullwidth letters do not
        {kLookup, {Value("%σ%")}, true, 2},    // nor Greek ones
        {kLookup, {Value("%a\\b%")}, true, 1},  // a backslash is an ordinary character
        {kLookup, {Value("a_b")}, true, 2},
        {kLookup, {Value("%0%%")}, true, 1},
        {kLookup, {Value("%'%")}, true, 1},
        {kLookup, {Value("%€%")}, true, 2},
        {kLookup, {Value("_")}, true, 6},
        // The drug search boxes and lists.
        {"SELECT Bianma, Guige, Pingming FROM kucun WHERE Bianma LIKE ?1", {Value("yp")}, false, 0},
        {"SELECT Bianma, Guige, Pingming FROM kucun WHERE Bianma LIKE ?1", {Value("%A0%")}, false, 2},
        {search("Pingming"), {Value("%胺%")}, false, 1},
        {search("Bianma"), {Value("%%")}, false, 5},
        {"SELECT Bianma, Pingming, Guige, Changjia, Pihao, Kucun, Pjrkj, Pjckj FROM kucun ORDER BY Bianma", {}, true, 6},
        {"SELECT Bianma, Pingming, Kucun FROM kucun", {}, false, 6},
        // The ledger of all drugs and of one.
        {ledger(false), {}, true, 10},
        {ledger(true), {Value("A01"), Value("A01")}, true, 5},
        {ledger(true), {Value(""), Value("")}, true, 3},
    };
    for (const Statement& s : statements) {
        SCOPED_TRACE(s.sql + (s.params.empty() ? "" : " with " + Connection::textOf(s.params[0])));
        Rows local = onSqlite(s.sql, s.params);
        Rows server = onServer(s.sql, s.params);
        EXPECT_EQ(server.columns, local.columns);
        // Two empty answers would be equal and prove nothing, so the local side must reach its
        // minimum too.
        EXPECT_GE(local.rows.size(), static_cast<std::size_t>(s.atLeastRows));
        // Without ORDER BY either store may return its rows in its own order, so both sides are
        // sorted before they are compared.
        if (!s.ordered) {
            std::sort(local.rows.begin(), local.rows.end());
            std::sort(server.rows.begin(), server.rows.end());
        }
        EXPECT_EQ(server.rows, local.rows);
    }
}

// Each character's sort key on the server against the bytes the store's
// collation compares: equal for every character, so every text orders alike.
TEST_F(ServerSqlCompare, EveryCharacterSortsByTheSameBytes) {
    // 55296 to 57343 are the surrogates, which are no characters and which chr refuses. The range
    // starts at 1 because a PostgreSQL text cannot hold character 0.
    const Connection::Result r = server_->exec(
        "SELECT n, " + store::cp936SortKey("chr(n)") +
        " FROM generate_series(1, 1114111) AS n WHERE n NOT BETWEEN 55296 AND 57343 ORDER BY n");
    // 1114112 code points less character 0 and the 2048 surrogates make 1112063 rows. The check
    // keeps a short answer from passing unnoticed.
    ASSERT_EQ(PQntuples(r.get()), 0x110000 - 1 - 0x800);
    static const char digits[] = "0123456789abcdef";
    std::string mismatches;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        const std::string cp = PQgetvalue(r.get(), i, 0);
        // The server's key arrives as \x followed by two lower-case hex digits for each byte. The
        // expected key is built in the same form, so the letter A, number 65, gives \x41.
        std::string want = "\\x";
        const int n = std::stoi(cp);
        char32_t c = static_cast<char32_t>(n);
        std::string utf8;
        // Encodes the code point as UTF-8 by hand, in one to four bytes by its size. For €, number
        // 8364 or 0x20AC, the third branch gives E2 82 AC.
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
        for (unsigned char b : text::cp936Bytes(utf8)) {
            want += digits[b >> 4];
            want += digits[b & 0xF];
        }
        const char* got = PQgetvalue(r.get(), i, 1);
        // Mismatches are gathered and reported together, and none is added once the text has
        // reached 400 characters. A fault over a whole range would otherwise give a message of
        // many megabytes.
        if (want != got && mismatches.size() < 400) mismatches += "U+" + cp + ": " + got + " for " + want + "; ";
    }
    EXPECT_EQ(mismatches, "");
}

// ---- a throwaway server when none is given -------------------------------

// The newest installed server's programs.
std::string postgresBin() {
    namespace fs = std::filesystem;
    std::string best;
    int bestVersion = 0;
    std::error_code ec;
    // With the error code passed in, a missing directory gives an empty loop instead of an
    // exception, and the result stays empty.
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string name = e.path().filename().string();
        int version = 0;
        // Versions are compared as numbers, so 16 beats 9, which it would not as text. A name that
        // does not start with a digit leaves 0 and is never chosen.
        std::from_chars(name.data(), name.data() + name.size(), version);
        if (version > bestVersion && fs::exists(e.path() / "bin" / "initdb")) {
            bestVersion = version;
            best = (e.path() / "bin").string();
        }
    }
    return best;
}

// Owns a temporary directory with a database cluster and the server running on it. start has to
// return true before conninfo is of use; the destructor also cleans up after a start that failed
// halfway.
class ThrowawayServer {
public:
    bool start() {
        const std::string bin = postgresBin();
        if (bin.empty()) {
            std::fprintf(stderr, "No PostgreSQL server programs (Debian package postgresql) and no CLINIC_TEST_SERVER\n");
            return false;
        }
        std::string tmpl = (std::filesystem::temp_directory_path() / "clinic-sql-server-XXXXXX").string();
        // mkdtemp writes the final name into the buffer it is given. dir_ is set only afterwards,
        // so the destructor never tries to remove a directory that was not made.
        if (!mkdtemp(tmpl.data())) return false;
        dir_ = tmpl;
        // initdb refuses root: the server then runs as the postgres user.
        std::string as;
        // The directory was made by root, so it is handed to postgres, the user that initdb and
        // the server then run as and that must be able to write there.
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("postgres");
            if (!pw || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) return false;
            as = "runuser -u postgres -- ";
        }
        ctl_ = as + bin + "/pg_ctl -D " + dir_ + "/data -l " + dir_ + "/server.log ";
        const std::string initdb = as + bin + "/initdb -D " + dir_ + "/data -U postgres -E UTF8 --locale=C -A trust > " +
                                   dir_ + "/initdb.log 2>&1";
        if (std::system(initdb.c_str()) != 0) return report("initdb");
        // The server listens only on a Unix socket inside its own directory, so it cannot collide
        // with a port in use. -w makes pg_ctl wait until the server is ready, so the tests can
        // connect at once.
        if (std::system((ctl_ + "-o \"-k " + dir_ + " -c listen_addresses=''\" -w start > /dev/null").c_str()) != 0)
            return report("pg_ctl start");
        started_ = true;
        // libpq takes a host that begins with a slash as the directory of the socket.
        conninfo_ = "host=" + dir_ + " user=postgres dbname=postgres";
        return true;
    }
    ~ThrowawayServer() {
        // An immediate stop skips the orderly shutdown, which is no loss as the data are deleted
        // next. -w waits for the end, so that the server is not still writing while its directory
        // is removed.
        if (started_) std::system((ctl_ + "-m immediate -w stop > /dev/null").c_str());
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    const std::string& conninfo() const { return conninfo_; }

private:
    bool report(const char* what) {
        std::fprintf(stderr, "%s failed; see the logs in %s\n", what, dir_.c_str());
        return false;
    }
    std::string dir_, ctl_, conninfo_;
    bool started_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (!serverConninfo().empty()) {
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    // The tests run in a child, so that the server is stopped even when they
    // crash.
    ThrowawayServer server;
    if (!server.start()) return 1;
    // Output still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        // Set in the child only, before the tests start, since the suite's set-up finds its server
        // through this variable.
        setenv("CLINIC_TEST_SERVER", server.conninfo().c_str(), 1);
        ::testing::InitGoogleTest(&argc, argv);
        // std::exit does not destroy main's local variables, so the child leaves the server
        // running. A return here would run the destructor in the child, and the parent would then
        // stop the same server a second time.
        std::exit(RUN_ALL_TESTS());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit status of its own, so a crash is reported as 1.
    // Returning from main then destroys server, which stops it in either case.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
