// The local SQL dialect on a PostgreSQL server: a tokenizer of the SQLite
// grammar's surface (literals, quoted names, comments, parameters), then
// rewrites on the token list, then the text again.
#include "platform/store/server_sql.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "platform/store/value.h"
#include "platform/text/text.h"

namespace store {
namespace {

enum class Kind { Word, Quoted, String, Blob, Number, Param, Punct };

struct Token {
    Kind kind;
    std::string text;   // as written
    std::string lead;   // whitespace before it; a comment counts as one blank
    std::string out;    // what is sent for it
    std::string after;  // sent right after it
    int number = 0;     // of a parameter
};

[[noreturn]] void refuse(const std::string& what) {
    throw Error("Cannot run this statement on the server: " + what);
}

bool isIdentStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool isIdentChar(unsigned char c) { return isIdentStart(c) || (c >= '0' && c <= '9') || c == '$'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The end of a literal or quoted name that starts at `at` with `quote`, the
// quote doubled inside it.
std::size_t quotedEnd(const std::string& sql, std::size_t at, char quote, const char* what) {
    std::size_t i = at + 1;
    for (;;) {
        if (i >= sql.size()) refuse(std::string("unterminated ") + what);
        if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
}

const char* const kOperators[] = {"->>", "||", "<=", ">=", "<>", "!=", "==", "<<", ">>", "->"};

std::vector<Token> tokenize(const std::string& sql) {
    std::vector<Token> tokens;
    std::string lead;
    std::size_t i = 0;
    auto push = [&](Kind kind, std::size_t end) {
        std::string t = sql.substr(i, end - i);
        tokens.push_back({kind, t, lead, t, "", 0});
        lead.clear();
        i = end;
    };
    while (i < sql.size()) {
        const char c = sql[i];
        const auto uc = static_cast<unsigned char>(c);
        if (isSpace(c)) {
            lead += c;
            ++i;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // Comments are not sent: the server nests /* */, SQLite does not.
            while (i < sql.size() && sql[i] != '\n') ++i;
            lead += ' ';
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string::npos ? sql.size() : end + 2;
            lead += ' ';
        } else if (c == '\'') {
            push(Kind::String, quotedEnd(sql, i, '\'', "string literal"));
        } else if (c == '"') {
            push(Kind::Quoted, quotedEnd(sql, i, '"', "quoted name"));
        } else if ((c == 'x' || c == 'X') && i + 1 < sql.size() && sql[i + 1] == '\'') {
            push(Kind::Blob, quotedEnd(sql, i + 1, '\'', "blob literal"));
        } else if (isDigit(c) || (c == '.' && i + 1 < sql.size() && isDigit(sql[i + 1]))) {
            std::size_t e = i;
            if (c == '0' && e + 1 < sql.size() && (sql[e + 1] == 'x' || sql[e + 1] == 'X'))
                refuse("hexadecimal number " + sql.substr(i, 4) + "...");
            while (e < sql.size() && isDigit(sql[e])) ++e;
            if (e < sql.size() && sql[e] == '.') {
                ++e;
                while (e < sql.size() && isDigit(sql[e])) ++e;
            }
            if (e < sql.size() && (sql[e] == 'e' || sql[e] == 'E')) {
                std::size_t x = e + 1;
                if (x < sql.size() && (sql[x] == '+' || sql[x] == '-')) ++x;
                if (x < sql.size() && isDigit(sql[x])) {
                    e = x;
                    while (e < sql.size() && isDigit(sql[e])) ++e;
                }
            }
            if (e < sql.size() && isIdentChar(static_cast<unsigned char>(sql[e])))
                refuse("a number run together with a name: " + sql.substr(i, e - i + 1));
            push(Kind::Number, e);
        } else if (c == '?') {
            std::size_t e = i + 1;
            while (e < sql.size() && isDigit(sql[e])) ++e;
            if (e < sql.size() && isIdentChar(static_cast<unsigned char>(sql[e])))
                refuse("a parameter run together with a name: " + sql.substr(i, e - i + 1));
            push(Kind::Param, e);
        } else if (isIdentStart(uc)) {
            std::size_t e = i;
            while (e < sql.size() && isIdentChar(static_cast<unsigned char>(sql[e]))) ++e;
            if (e < sql.size() && (sql[e] == '\'' || sql[e] == '"'))
                refuse("a name run together with a quote: " + sql.substr(i, e - i + 1));
            if (e + 1 < sql.size() && sql[e] == '&' && (sql[e + 1] == '\'' || sql[e + 1] == '"'))
                refuse("a name run together with &" + std::string(1, sql[e + 1]));
            push(Kind::Word, e);
        } else if (c == ':' || c == '@' || c == '$') {
            refuse(std::string("named parameters (") + c + "...); write ? or ?N");
        } else if (c == '[' || c == '`') {
            refuse(std::string("a name quoted with ") + c + "; quote names with \"");
        } else {
            std::size_t len = 1;
            for (const char* op : kOperators)
                if (sql.compare(i, std::char_traits<char>::length(op), op) == 0) {
                    len = std::char_traits<char>::length(op);
                    break;
                }
            push(Kind::Punct, i + len);
        }
    }
    return tokens;
}

bool isWord(const Token& t, const char* word) { return t.kind == Kind::Word && upper(t.text) == word; }
bool isPunct(const Token& t, const char* p) { return t.kind == Kind::Punct && t.text == p; }

// Words that never end an operand: after one of them a + or - is a sign.
const std::set<std::string> kKeywords = {
    "ALL",     "AND",    "AS",      "ASC",    "BETWEEN",   "BY",   "CASE",   "COLLATE", "CROSS",     "DELETE",
    "DESC",    "DISTINCT", "ELSE",  "ESCAPE", "EXCEPT",    "EXISTS", "FROM", "GLOB",    "GROUP",     "HAVING",
    "ILIKE",   "IN",     "INNER",   "INSERT", "INTERSECT", "INTO", "IS",     "JOIN",    "LEFT",      "LIKE",
    "LIMIT",   "NOT",    "OFFSET",  "ON",     "OR",        "ORDER", "OUTER", "RETURNING", "SELECT",  "SET",
    "THEN",    "UNION",  "UPDATE",  "USING",  "VALUES",    "WHEN", "WHERE",  "WITH"};

bool isComparison(const Token& t) {
    static const std::set<std::string> ops = {"=", "==", "<>", "!=", "<", "<=", ">", ">="};
    return t.kind == Kind::Punct && ops.count(t.text) != 0;
}

bool isKeyword(const Token& t) { return t.kind == Kind::Word && kKeywords.count(upper(t.text)) != 0; }

bool endsOperand(const Token& t) {
    switch (t.kind) {
        case Kind::Word: return !isKeyword(t);
        case Kind::Punct: return t.text == ")";
        default: return true;
    }
}

// SQLite functions the server lacks or has with another meaning (like() takes
// its operands the other way round and escapes with a backslash, substr()
// counts a negative start differently, date('now') takes the session's time
// zone, ...).
const std::set<std::string> kRefusedFunctions = {
    "CHANGES",  "CHAR",    "DATE",      "DATETIME", "GLOB",    "GROUP_CONCAT", "HEX",      "IIF",
    "INSTR",    "JULIANDAY", "LAST_INSERT_ROWID", "LIKE", "LIKELIHOOD", "LIKELY", "PRINTF", "QUOTE",
    "RANDOM",   "RANDOMBLOB", "STRFTIME", "SUBSTR", "SUBSTRING", "TIME", "TOTAL", "TOTAL_CHANGES",
    "TYPEOF",   "UNICODE", "UNIXEPOCH", "UNLIKELY", "ZEROBLOB"};

// Statements of SQLite's own.
const std::set<std::string> kRefusedStatements = {"PRAGMA", "ATTACH", "DETACH", "VACUUM", "REINDEX", "ANALYZE"};

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string unquoted(const Token& t) {
    if (t.kind != Kind::Quoted) return t.text;
    std::string s;
    for (std::size_t i = 1; i + 1 < t.text.size(); ++i) {
        s += t.text[i];
        if (t.text[i] == '"') ++i;
    }
    return s;
}

class Translation {
public:
    explicit Translation(const std::string& sql) : t_(tokenize(sql)) {}

    ServerSql run() {
        // A trigger's body is statements of SQLite's own.
        if (t_.size() > 2 && isWord(t_[0], "CREATE") && (isWord(t_[1], "TRIGGER") || isWord(t_[2], "TRIGGER")))
            refuse("CREATE TRIGGER is a statement of the embedded store only");
        dropFinalSemicolon();
        if (t_.empty()) refuse("the statement is empty");
        if (t_[0].kind == Kind::Word && kRefusedStatements.count(upper(t_[0].text)))
            refuse(upper(t_[0].text) + " is a statement of the embedded store only");
        matchParentheses();
        checkConcatPrecedence();
        for (std::size_t i = 0; i < t_.size(); ++i) rewrite(i);
        checkParameters();
        orderByTerms();
        for (std::size_t i : collations_)
            if (!handled_.count(i))
                refuse("COLLATE " + t_[i + 1].text + " outside the end of an ORDER BY term");
        std::string text;
        for (std::size_t i = 0; i < t_.size(); ++i) text += (i ? t_[i].lead : "") + t_[i].out + t_[i].after;
        return {text, highest_};
    }

private:
    Token* at(std::size_t i) { return i < t_.size() ? &t_[i] : nullptr; }

    void dropFinalSemicolon() {
        for (std::size_t i = 0; i < t_.size(); ++i)
            if (isPunct(t_[i], ";")) {
                if (i + 1 != t_.size()) refuse("more than one statement");
                t_.pop_back();
            }
    }

    void matchParentheses() {
        match_.assign(t_.size(), 0);
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < t_.size(); ++i) {
            if (isPunct(t_[i], "(")) open.push_back(i);
            if (isPunct(t_[i], ")")) {
                if (open.empty()) refuse("a ) without its (");
                match_[open.back()] = i;
                match_[i] = open.back();
                open.pop_back();
            }
        }
        if (!open.empty()) refuse("a ( without its )");
    }

    // SQLite binds || tighter than arithmetic, the server looser: a mix in
    // one operand is refused rather than computed another way.
    void checkConcatPrecedence() {
        struct Level {
            bool concat = false, arithmetic = false;
        };
        std::vector<Level> levels(1);
        const Token* prev = nullptr;
        for (const Token& t : t_) {
            const std::string& p = t.text;
            if (isPunct(t, "(")) {
                levels.emplace_back();
            } else if (isPunct(t, ")")) {
                levels.pop_back();
            } else if (isPunct(t, ",") || isComparison(t)) {
                levels.back() = {};
            } else if (isKeyword(t)) {
                levels.back() = {};
            } else if (isPunct(t, "||")) {
                levels.back().concat = true;
            } else if (t.kind == Kind::Punct &&
                       (p == "*" || p == "/" || p == "%" || p == "&" || p == "|" || p == "<<" || p == ">>" ||
                        ((p == "+" || p == "-") && prev && endsOperand(*prev)))) {
                levels.back().arithmetic = true;
            }
            if (levels.back().concat && levels.back().arithmetic)
                refuse("|| mixed with arithmetic without parentheses");
            prev = &t;
        }
    }

    void rewrite(std::size_t i) {
        Token& t = t_[i];
        const Token* next = at(i + 1);
        switch (t.kind) {
            case Kind::Param: parameter(t); break;
            case Kind::Quoted: quotedName(i); break;
            case Kind::String:
                if (t.text.find('\\') != std::string::npos) {
                    // E'' reads \\ as one backslash whatever the server's
                    // standard_conforming_strings says.
                    t.out = "E";
                    for (char c : t.text) t.out += c == '\\' ? std::string("\\\\") : std::string(1, c);
                }
                break;
            case Kind::Blob: blob(t); break;
            case Kind::Punct:
                if (t.text == "==") t.out = "=";
                break;
            case Kind::Word: {
                const std::string w = upper(t.text);
                const bool call = next && isPunct(*next, "(");
                if (w == "IFNULL" && call) {
                    if (arguments(i + 1) != 2) refuse("IFNULL takes two arguments");
                    t.out = "COALESCE";
                } else if (w == "LIKE" && i > 0 && (isWord(t_[i - 1], "NOT") || endsOperand(t_[i - 1]))) {
                    like(i);
                } else if (w == "GLOB" || w == "REGEXP" || w == "MATCH") {
                    refuse(w + " has no equal on the server");
                } else if (call && kRefusedFunctions.count(w) && !(i > 0 && isPunct(t_[i - 1], "."))) {
                    refuse("the function " + t.text + "() means something else on the server or is missing there");
                } else if (w == "COLLATE") {
                    collate(i);
                } else if (w == "AS" && next && next->kind == Kind::Quoted) {
                    aliases_.insert(next->text);
                }
                break;
            }
            case Kind::Number: break;
        }
    }

    void parameter(Token& t) {
        int n;
        if (t.text.size() == 1) {
            n = highest_ + 1;
        } else {
            if (t.text.size() > 6) refuse("parameter " + t.text + " is out of range");
            n = std::stoi(t.text.substr(1));
            if (n < 1 || n > 32766) refuse("parameter " + t.text + " is out of range");
        }
        highest_ = std::max(highest_, n);
        used_.insert(n);
        t.number = n;
        t.out = "$" + std::to_string(n);
    }

    void checkParameters() {
        for (int n = 1; n <= highest_; ++n)
            if (!used_.count(n)) refuse("parameter ?" + std::to_string(n) + " is never used");
    }

    // Table and column names are lower case on the server; an alias names
    // only a result column and is kept, and so is non-ASCII text.
    void quotedName(std::size_t i) {
        Token& t = t_[i];
        if (t.text.size() == 2) refuse("an empty quoted name");
        if ((i > 0 && isWord(t_[i - 1], "AS")) || !isAscii(t.text)) return;
        t.out = text::asciiLower(t.text);
    }

    void blob(Token& t) {
        const std::string hex = t.text.substr(2, t.text.size() - 3);
        const bool ok = hex.size() % 2 == 0 && std::all_of(hex.begin(), hex.end(), [](char c) {
                            return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                        });
        if (!ok) refuse("malformed blob literal " + t.text);
        t.out = "decode('" + hex + "', 'hex')";
    }

    // Arguments of the call whose ( is at `open`.
    int arguments(std::size_t open) const {
        const std::size_t close = match_[open];
        if (close == open + 1) return 0;
        int n = 1;
        for (std::size_t k = open + 1; k < close; ++k) {
            if (isPunct(t_[k], "(")) k = match_[k];
            else if (isPunct(t_[k], ",")) ++n;
        }
        return n;
    }

    // SQLite's LIKE: % and _, ASCII letters folded, no escape character. The
    // server's ILIKE folds through lower(), which under "C" is ASCII only;
    // ESCAPE '' makes a backslash an ordinary character. The pattern's end
    // must be plain to see, so that ESCAPE '' belongs to this LIKE alone.
    void like(std::size_t i) {
        t_[i].out = t_[i].text[0] == 'l' ? "ilike" : "ILIKE";
        const Token* p = at(i + 1);
        std::size_t end;
        if (p && (p->kind == Kind::Param || p->kind == Kind::String)) end = i + 1;
        else if (p && isPunct(*p, "(")) end = match_[i + 1];
        else refuse("LIKE needs a parameter, a string literal or an expression in parentheses as its pattern");
        if (const Token* n = at(end + 1)) {
            if (isWord(*n, "ESCAPE")) refuse("LIKE ... ESCAPE");
            // An operator binding tighter than LIKE would carry on the
            // pattern, and on the server the ESCAPE clause with it.
            if (isWord(*n, "COLLATE") || (n->kind == Kind::Punct && !isComparison(*n) && n->text != ")" && n->text != ","))
                refuse("the pattern of LIKE goes on after " + t_[end].text + "; put it in parentheses");
        }
        // SQLite binds = and LIKE alike, the server LIKE tighter: a comparison
        // on the left of LIKE needs parentheses.
        for (std::size_t k = i; k-- > 0;) {
            const Token& t = t_[k];
            if (isPunct(t, ")")) {
                k = match_[k];
                continue;
            }
            if (isPunct(t, "(") || isPunct(t, ",") || isKeyword(t)) break;
            if (isComparison(t)) refuse("a comparison on the left of LIKE; put it in parentheses");
        }
        t_[end].after += " ESCAPE ''";
    }

    void collate(std::size_t i) {
        const Token* name = at(i + 1);
        if (!name || (name->kind != Kind::Word && name->kind != Kind::Quoted)) refuse("COLLATE without a name");
        collations_.push_back(i);
        if (upper(unquoted(*name)) == "BINARY") {
            // The server's "C" collation is byte order, as BINARY.
            t_[i].out = t_[i].lead = t_[i + 1].out = t_[i + 1].lead = "";
            handled_.insert(i);
        }
    }

    struct Term {
        std::size_t begin, end;
    };

    void orderByTerms() {
        std::vector<Term> terms;
        for (std::size_t i = 0; i + 1 < t_.size(); ++i) {
            if (!isWord(t_[i], "ORDER") || !isWord(t_[i + 1], "BY")) continue;
            std::size_t b = i + 2, k = b;
            for (; k < t_.size(); ++k) {
                const Token& t = t_[k];
                if (isPunct(t, "(")) {
                    k = match_[k];
                    continue;
                }
                if (isPunct(t, ")") || isWord(t, "LIMIT") || isWord(t, "OFFSET") || isWord(t, "ROWS") ||
                    isWord(t, "RANGE") || isWord(t, "GROUPS") || isWord(t, "UNION") || isWord(t, "EXCEPT") ||
                    isWord(t, "INTERSECT"))
                    break;
                if (isPunct(t, ",")) {
                    terms.push_back({b, k});
                    b = k + 1;
                }
            }
            terms.push_back({b, k});
        }
        // From the last: a term inside another's expression is done first.
        std::sort(terms.begin(), terms.end(), [](const Term& a, const Term& b) { return a.begin > b.begin; });
        for (const Term& term : terms) orderByTerm(term);
    }

    void orderByTerm(const Term& term) {
        const std::size_t b = term.begin;
        std::size_t e = term.end;
        if (e == b) refuse("an empty ORDER BY term");
        const std::size_t last = e - 1;
        bool explicitNulls = false, descending = false;
        if (e - b >= 2 && isWord(t_[e - 2], "NULLS") && (isWord(t_[e - 1], "FIRST") || isWord(t_[e - 1], "LAST"))) {
            explicitNulls = true;
            e -= 2;
        }
        if (e > b && (isWord(t_[e - 1], "ASC") || isWord(t_[e - 1], "DESC"))) {
            descending = isWord(t_[e - 1], "DESC");
            --e;
        }
        std::string collation;
        if (e - b >= 2 && isWord(t_[e - 2], "COLLATE")) {
            collation = upper(unquoted(t_[e - 1]));
            handled_.insert(e - 2);
            e -= 2;
        }
        if (e == b) refuse("an ORDER BY term without an expression");
        if (collation == "CP936") {
            if (!singleOperand(b, e))
                refuse("COLLATE cp936 on more than one operand; put the expression in parentheses");
            std::string expr;
            for (std::size_t k = b; k < e; ++k) expr += (k > b ? t_[k].lead : "") + t_[k].out + t_[k].after;
            t_[b].out = cp936SortKey(expr);
            t_[b].after.clear();
            for (std::size_t k = b + 1; k < e + 2; ++k) t_[k].lead = t_[k].out = t_[k].after = "";
        } else if (!collation.empty() && collation != "BINARY") {
            refuse("the collation " + collation + " has no equal on the server");
        }
        // A name of a result column quoted as written by its AS.
        if (e - b == 1 && t_[b].kind == Kind::Quoted && aliases_.count(t_[b].text)) t_[b].out = t_[b].text;
        // SQLite puts NULL below every value; the server above.
        if (!explicitNulls) t_[last].after += descending ? " NULLS LAST" : " NULLS FIRST";
    }

    // One operand: a name (maybe qualified), a literal, a parameter, a call
    // or an expression in parentheses.
    bool singleOperand(std::size_t b, std::size_t e) const {
        const Token& first = t_[b];
        if (e - b == 1) return endsOperand(first) && first.kind != Kind::Punct;
        if (isPunct(first, "(")) return match_[b] == e - 1;
        const bool name = first.kind == Kind::Word || first.kind == Kind::Quoted;
        if (name && isPunct(t_[b + 1], "(")) return match_[b + 1] == e - 1;
        return e - b == 3 && name && isPunct(t_[b + 1], ".") &&
               (t_[b + 2].kind == Kind::Word || t_[b + 2].kind == Kind::Quoted);
    }

    std::vector<Token> t_;
    std::vector<std::size_t> match_;
    int highest_ = 0;
    std::set<int> used_;
    std::set<std::string> aliases_;
    std::vector<std::size_t> collations_;
    std::set<std::size_t> handled_;
};

std::string utf8(std::uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// The characters whose bytes in the store's collation differ from what the
// server's GB18030 conversion gives: the euro sign (0x80 in code page 936),
// the characters that GB18030 moved between its editions (the store's
// conversion follows the newer one; private-use characters that lost their
// code keep their UTF-8 bytes there) and the tag characters, which the
// store's conversion drops.
struct Range {
    std::uint32_t first, last;
};
const Range kDiffering[] = {
    {0x1E3F, 0x1E3F},   {0x20AC, 0x20AC},   {0x9FB4, 0x9FBB},   {0xE78D, 0xE796},   {0xE7C7, 0xE7C7},
    {0xE816, 0xE818},   {0xE81E, 0xE81E},   {0xE826, 0xE826},   {0xE82B, 0xE82C},   {0xE831, 0xE832},
    {0xE83B, 0xE83B},   {0xE843, 0xE843},   {0xE854, 0xE855},   {0xE864, 0xE864},   {0xFE10, 0xFE19},
    {0x20087, 0x20087}, {0x20089, 0x20089}, {0x200CC, 0x200CC}, {0x215D7, 0x215D7}, {0x2298F, 0x2298F},
    {0x241FE, 0x241FE}, {0xE0000, 0xE007F},
};

// The characters above with their bytes, taken from the store's own
// conversion, as (first, last, 'hex') rows; neighbours with equal bytes share
// a row. And a regular expression class matching any of them.
struct Exceptions {
    std::string values;
    std::string characterClass;
};

Exceptions makeExceptions() {
    Exceptions x;
    x.characterClass = "[";
    for (const Range& r : kDiffering) {
        x.characterClass += utf8(r.first);
        if (r.last != r.first) x.characterClass += "-" + utf8(r.last);
        std::uint32_t from = r.first;
        std::string bytes = hex(text::cp936Bytes(utf8(from)));
        for (std::uint32_t cp = r.first + 1; cp <= r.last + 1; ++cp) {
            const std::string next = cp <= r.last ? hex(text::cp936Bytes(utf8(cp))) : std::string("end");
            if (next == bytes) continue;
            if (!x.values.empty()) x.values += ", ";
            x.values += "(" + std::to_string(from) + ", " + std::to_string(cp - 1) + ", '" + bytes + "')";
            from = cp;
            bytes = next;
        }
    }
    x.characterClass += "]";
    return x;
}

}  // namespace

std::string cp936SortKey(const std::string& expr) {
    // Code page 936 bytes for the characters it has, GB18030 bytes for the
    // rest: the server's GB18030 conversion gives exactly these except for
    // a few characters, which a text holding one of them takes one by one.
    static const Exceptions x = makeExceptions();
    return "CASE WHEN (" + expr + ") ~ '" + x.characterClass +
           "' THEN (SELECT string_agg(COALESCE(decode(cp936_m.hex, 'hex'), convert_to(cp936_c.ch, 'GB18030')), "
           "''::bytea ORDER BY cp936_c.pos) FROM unnest(string_to_array(" +
           expr + ", NULL)) WITH ORDINALITY AS cp936_c(ch, pos) LEFT JOIN (VALUES " + x.values +
           ") AS cp936_m(lo, hi, hex) ON ascii(cp936_c.ch) BETWEEN cp936_m.lo AND cp936_m.hi) ELSE convert_to(" +
           expr + ", 'GB18030') END";
}

ServerSql toServerSql(const std::string& sqliteSql) { return Translation(sqliteSql).run(); }

}  // namespace store
