// The local SQL translated for a server store: the text sent and the number
// of values it takes, for the programs' own statements and the dialect's
// corners, and what is refused.
#include <gtest/gtest.h>

#include "platform/store/server_sql.h"
#include "platform/store/value.h"

namespace {

// Two tables drive the two tests. A row of kCases pairs a statement with the exact text and
// parameter count that store::toServerSql must return, and a row of kRefusals pairs one with words
// that the thrown store::Error must contain. Each row gets a call of its own, so a new translation
// rule is covered by adding a row to the first table, and a construct with no faithful translation
// by adding one to the second.
struct Case {
    // Escaped once for C++ on top of the SQL: 'C:\\dir\\' in a row reaches the translator as
    // 'C:\dir\'.
    const char* sqlite;
    // Owns its text because some rows are joined at run time from a sort key, and a pointer into
    // such a temporary would dangle. Spacing counts too: a comment is replaced by one space, so "1
    // -- ?" followed by a newline becomes "1", two spaces and the newline.
    std::string server;
    // The highest parameter number, not the number of question marks: "b = ?1 OR c = ?1" takes 1
    // value, while "?2, ?1, ?" takes 3, as a bare ? gets one more than the highest number so far.
    int parameters;
};

// Must stay above kCases, whose rows copy it while they are initialized, in order of definition.
// Taking the key from the store's own function means the rows check where it is placed, not how it
// is spelled.
const std::string kKeyXm = store::cp936SortKey("Xm");

// Much of the expected text makes up for differing defaults. PostgreSQL's LIKE heeds case and
// takes a backslash as its escape, SQLite's does neither, hence ILIKE with ESCAPE ''. PostgreSQL
// sorts NULL as the largest value and SQLite as the smallest, so ascending keys gain NULLS FIRST
// and descending ones NULLS LAST, unless the statement already says. Unquoted names fold to lower
// case on the server, so "Bianma" becomes "bianma", but an alias such as "Name" keeps its case
// both after AS and in ORDER BY.
const Case kCases[] = {
    // Parameters, numbered as SQLite numbers them.
    {"SELECT a FROM t WHERE b = ? AND c = ?", "SELECT a FROM t WHERE b = $1 AND c = $2", 2},
    {"SELECT ?2, ?1, ?", "SELECT $2, $1, $3", 3},
    {"SELECT a FROM t WHERE b = ?1 OR c = ?1", "SELECT a FROM t WHERE b = $1 OR c = $1", 1},
    {"SELECT 1", "SELECT 1", 0},
    // Literals, quoted names and comments keep what they hold.
    {"SELECT '?', 'it''s ?1', \"a?\" FROM t WHERE x = ?", "SELECT '?', 'it''s ?1', \"a?\" FROM t WHERE x = $1", 1},
    {"SELECT 1 -- ?\nFROM t /* ? */ WHERE x = ?", "SELECT 1  \nFROM t   WHERE x = $1", 1},
    {"SELECT 'IFNULL(a, b) LIKE ?', ifnull FROM t", "SELECT 'IFNULL(a, b) LIKE ?', ifnull FROM t", 0},
    {"SELECT a FROM t WHERE b = 'C:\\dir\\' AND c = ?", "SELECT a FROM t WHERE b = E'C:\\\\dir\\\\' AND c = $1", 1},
    {"SELECT X'00fF', x''", "SELECT decode('00fF', 'hex'), decode('', 'hex')", 0},
    {"SELECT 1.5, .5, 2e3, 7 FROM t;", "SELECT 1.5, .5, 2e3, 7 FROM t", 0},
    // IFNULL as a function only.
    {"SELECT ifnull(a, ''), IFNULL (b, f(c, d)) FROM t", "SELECT COALESCE(a, ''), COALESCE (b, f(c, d)) FROM t", 0},
    // LIKE and NOT LIKE with the patterns whose end is plain to see.
    {"SELECT a FROM t WHERE a LIKE ?", "SELECT a FROM t WHERE a ILIKE $1 ESCAPE ''", 1},
    {"SELECT a FROM t WHERE (a LIKE ?) = (b = 1) AND f(a LIKE ?, 2)",
     "SELECT a FROM t WHERE (a ILIKE $1 ESCAPE '') = (b = 1) AND f(a ILIKE $2 ESCAPE '', 2)", 2},
    {"SELECT a FROM t WHERE a not like '%x_'", "SELECT a FROM t WHERE a not ilike '%x_' ESCAPE ''", 0},
    {"SELECT a FROM t WHERE a || b LIKE ('%' || ? || '%') AND c = ?",
     "SELECT a FROM t WHERE a || b ILIKE ('%' || $1 || '%') ESCAPE '' AND c = $2", 2},
    {"SELECT a FROM t WHERE a LIKE 'a\\%'", "SELECT a FROM t WHERE a ILIKE E'a\\\\%' ESCAPE ''", 0},
    // NULL first, as SQLite sorts it.
    {"SELECT a FROM t ORDER BY a, b DESC, c ASC, d NULLS LAST, 2 LIMIT ?",
     "SELECT a FROM t ORDER BY a NULLS FIRST, b DESC NULLS LAST, c ASC NULLS FIRST, d NULLS LAST, 2 NULLS FIRST "
     "LIMIT $1",
     1},
    {"SELECT (SELECT b FROM u ORDER BY b DESC LIMIT 1) FROM t ORDER BY f(a, b)",
     "SELECT (SELECT b FROM u ORDER BY b DESC NULLS LAST LIMIT 1) FROM t ORDER BY f(a, b) NULLS FIRST", 0},
    // Collations.
    {"SELECT Xm FROM t ORDER BY Xm COLLATE cp936", "SELECT Xm FROM t ORDER BY " + kKeyXm + " NULLS FIRST", 0},
    {"SELECT Xm FROM t ORDER BY Xm COLLATE \"CP936\" DESC, Id",
     "SELECT Xm FROM t ORDER BY " + kKeyXm + " DESC NULLS LAST, Id NULLS FIRST", 0},
    {"SELECT Xm FROM t ORDER BY IFNULL(Xm, ?) COLLATE cp936",
     "SELECT Xm FROM t ORDER BY " + store::cp936SortKey("COALESCE(Xm, $1)") + " NULLS FIRST", 1},
    {"SELECT a FROM t WHERE a = ? COLLATE BINARY ORDER BY a COLLATE binary",
     "SELECT a FROM t WHERE a = $1 ORDER BY a NULLS FIRST", 1},
    // Quoted names fold as the server creates them; aliases stay as written.
    {"SELECT \"Bianma\" AS \"编码\", \"Xm\" AS \"Name\", \"A\"\"B\", \"名称\" FROM \"Kucun\" ORDER BY \"Name\"",
     "SELECT \"bianma\" AS \"编码\", \"xm\" AS \"Name\", \"a\"\"b\", \"名称\" FROM \"kucun\" ORDER BY \"Name\" NULLS FIRST",
     0},
    // Operators the server spells otherwise; a sign is no arithmetic.
    {"SELECT a FROM t WHERE a == ? AND b != 1", "SELECT a FROM t WHERE a = $1 AND b != 1", 1},
    {"SELECT a || -1, b + 1, (a || b) * 2 FROM t", "SELECT a || -1, b + 1, (a || b) * 2 FROM t", 0},
    // The programs' statements.
    {"SELECT Id, Xm, Xb, Nl, Gzdw, Lxdh FROM bingren WHERE IFNULL(Xm, '') LIKE ? ORDER BY Xm COLLATE cp936",
     "SELECT Id, Xm, Xb, Nl, Gzdw, Lxdh FROM bingren WHERE COALESCE(Xm, '') ILIKE $1 ESCAPE '' ORDER BY " + kKeyXm +
         " NULLS FIRST",
     1},
    {"SELECT Bianma, Guige, Pingming FROM kucun WHERE Bianma LIKE ?1",
     "SELECT Bianma, Guige, Pingming FROM kucun WHERE Bianma ILIKE $1 ESCAPE ''", 1},
    {"SELECT \"Rkdbianhao\" AS \"入库编号\", \"Bianma\" AS \"材料编码\", \"Rkriqi\" AS \"入库日期\" FROM \"ruku\" "
     "WHERE \"Rkdbianhao\" LIKE ?1",
     "SELECT \"rkdbianhao\" AS \"入库编号\", \"bianma\" AS \"材料编码\", \"rkriqi\" AS \"入库日期\" FROM \"ruku\" "
     "WHERE \"rkdbianhao\" ILIKE $1 ESCAPE ''",
     1},
    {"SELECT Bianma, Pingming, Guige, Changjia, Pihao, Kucun, Pjrkj, Pjckj FROM kucun ORDER BY Bianma",
     "SELECT Bianma, Pingming, Guige, Changjia, Pihao, Kucun, Pjrkj, Pjckj FROM kucun ORDER BY Bianma NULLS FIRST",
     0},
    {"SELECT 0 AS Side, Rkdbianhao AS Danhao, IFNULL(Bianma, '') AS Bianma, Rkriqi AS Riqi, Rkshuliang AS Shuliang, "
     "Rkdanjia AS Danjia, Rkbz AS Beizhu, rowid AS Xuhao FROM ruku WHERE IFNULL(Bianma, '') = ? UNION ALL SELECT 1, "
     "Ckdbianhao, IFNULL(Bianma, ''), Ckriqi, Ckshuliang, Ckdanjia, Ckbz, rowid FROM chuku WHERE IFNULL(Bianma, '') = "
     "? ORDER BY Bianma, Riqi, Side, Xuhao",
     "SELECT 0 AS Side, Rkdbianhao AS Danhao, COALESCE(Bianma, '') AS Bianma, Rkriqi AS Riqi, Rkshuliang AS "
     "Shuliang, Rkdanjia AS Danjia, Rkbz AS Beizhu, rowid AS Xuhao FROM ruku WHERE COALESCE(Bianma, '') = $1 UNION "
     "ALL SELECT 1, Ckdbianhao, COALESCE(Bianma, ''), Ckriqi, Ckshuliang, Ckdanjia, Ckbz, rowid FROM chuku WHERE "
     "COALESCE(Bianma, '') = $2 ORDER BY Bianma NULLS FIRST, Riqi NULLS FIRST, Side NULLS FIRST, Xuhao NULLS FIRST",
     2},
};

TEST(ServerSql, TranslatesTheLocalDialect) {
    for (const Case& c : kCases) {
        // Rows have no names, so the statement itself identifies the one that failed.
        SCOPED_TRACE(c.sqlite);
        // A refusal throws here and nothing in the loop catches it, so the test fails at that row
        // and the later ones are not tried.
        const store::ServerSql s = store::toServerSql(c.sqlite);
        // Both checks are non-fatal, so one run reports every row whose text or count differs.
        EXPECT_EQ(s.text, c.server);
        EXPECT_EQ(s.parameterCount, c.parameters);
    }
}

struct Refusal {
    const char* sqlite;
    // Matched anywhere in the message, so the wording around it may change without touching the
    // table.
    const char* message;  // a part of the error's text
};

// Several of these would run on the server with another result. SQLite binds || tighter than
// arithmetic and PostgreSQL looser, so a || b + 1 would change from (a || b) + 1 to a || (b + 1);
// kCases shows the bracketed form passing. COALESCE would accept the one or three arguments that
// IFNULL does not. With LIKE '%' || ?, an ESCAPE placed right after '%' would cut the pattern
// short, whereas the bracketed pattern in kCases has a plain end.
const Refusal kRefusals[] = {
    {"", "empty"},
    {"  -- nothing\n;", "empty"},
    {"SELECT 1; DELETE FROM t", "more than one statement"},
    {"SELECT 'abc", "unterminated string literal"},
    {"SELECT \"abc", "unterminated quoted name"},
    {"SELECT \"\" FROM t", "empty quoted name"},
    {"SELECT a FROM t WHERE b = :b", "named parameters"},
    {"SELECT a FROM t WHERE b = @b", "named parameters"},
    {"SELECT a FROM t WHERE b = $1", "named parameters"},
    {"SELECT [a] FROM t", "quoted with ["},
    {"SELECT `a` FROM t", "quoted with `"},
    {"SELECT 0x10", "hexadecimal"},
    {"SELECT 12abc", "number run together"},
    {"SELECT E'a\\n'", "run together with a quote"},
    {"SELECT U&'a'", "run together with &"},
    {"SELECT X'0g'", "malformed blob"},
    {"SELECT ?0", "out of range"},
    {"SELECT ?40000", "out of range"},
    {"SELECT ?2", "?1 is never used"},
    {"SELECT (a FROM t", "( without"},
    {"SELECT a) FROM t", ") without"},
    {"SELECT IFNULL(a) FROM t", "two arguments"},
    {"SELECT IFNULL(a, b, c) FROM t", "two arguments"},
    {"SELECT a FROM t WHERE a LIKE b", "LIKE needs"},
    {"SELECT a FROM t WHERE a LIKE '%' || ?", "goes on after '%'"},
    {"SELECT a FROM t WHERE a LIKE ? COLLATE BINARY", "goes on after ?"},
    {"SELECT a FROM t WHERE b = a LIKE ?", "comparison on the left of LIKE"},
    {"SELECT a FROM t WHERE a LIKE ? ESCAPE '\\'", "LIKE ... ESCAPE"},
    {"SELECT a FROM t WHERE a GLOB ?", "GLOB"},
    {"SELECT like(?, a) FROM t", "like()"},
    {"SELECT substr(a, -2) FROM t", "substr()"},
    {"PRAGMA cache_size = -262144", "PRAGMA"},
    {"CREATE TRIGGER f BEFORE UPDATE ON t BEGIN SELECT RAISE(ABORT, 'x'); END", "CREATE TRIGGER"},
    {"SELECT a FROM t WHERE a = b COLLATE NOCASE", "COLLATE NOCASE outside"},
    {"SELECT a FROM t WHERE a < b COLLATE cp936", "COLLATE cp936 outside"},
    {"SELECT a FROM t ORDER BY a COLLATE nocase", "NOCASE has no equal"},
    {"SELECT a FROM t ORDER BY a || b COLLATE cp936", "more than one operand"},
    {"SELECT a || b + 1 FROM t", "|| mixed with arithmetic"},
    {"SELECT a * 2 || b FROM t", "|| mixed with arithmetic"},
};

// Passing takes both an exception and the right reason, so a statement refused by some other rule
// fails its row.
TEST(ServerSql, RefusesWhatWouldMeanSomethingElse) {
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.sqlite);
        try {
            store::toServerSql(r.sqlite);
            // Reached only if the call returned. ADD_FAILURE records the failure without throwing,
            // so the handler below is not entered and the loop goes on to the next row.
            ADD_FAILURE() << "translated";
        } catch (const store::Error& e) {
            // Only store::Error gets this far; an exception of another type leaves the loop and
            // fails the whole test. The full message is printed when the expected part is absent.
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
