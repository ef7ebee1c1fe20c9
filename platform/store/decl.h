// Table declarations: the fields, kinds, sizes, labels and indexes a program
// expects of its store, held as data. The programs open their tables against
// these declarations and the store tool creates and checks stores from them.
#pragma once

#include <string>
#include <vector>

namespace store {

enum class Kind {
    AutoInc,   // INTEGER PRIMARY KEY AUTOINCREMENT: numbered by the store, never reused
    Text,      // TEXT, at most `size` code page 936 bytes
    Int16,     // INTEGER, -32768..32767
    Int32,     // INTEGER, 32-bit signed
    Date,      // TEXT 'YYYY-MM-DD'
    Memo,      // TEXT of any length (`size` is the legacy in-row part, informative)
    Graphic,   // BLOB (`size` is the legacy in-row part, informative)
    Currency,  // REAL, stored and read back bit for bit
};

// The SQL column type a kind is stored as ("INTEGER", "TEXT", "BLOB", "REAL").
const char* sqlType(Kind kind);
// A short English name of the kind, for messages ("text", "date", ...).
const char* kindName(Kind kind);

struct FieldDecl {
    std::string name;   // column name, exactly as the programs spell it
    Kind kind;
    int size = 0;       // bytes for Text (and the in-row part of Memo/Graphic)
    std::string label;  // display label: column title and name in messages
    bool readOnly = false;
};

struct IndexDecl {
    std::string name;                 // e.g. "blbrid"
    std::vector<std::string> fields;  // first field is the range/link field
};

struct TableDecl {
    std::string fileName;  // "bingren.DB", "ruku.DB", "kucun.db"
    std::vector<FieldDecl> fields;
    std::vector<IndexDecl> indexes;
    // Indexes the store keeps for speed alone: a new store gets them, and a
    // table opened for a program adds the missing ones. A store without them
    // is still a whole store of the program; nothing checks for them.
    std::vector<IndexDecl> speedIndexes = {};

    // SQL table name: the file name's stem ("ruku.DB" -> "ruku").
    std::string sqlName() const;
    // Index of the field with this name (letter case ignored), or -1.
    int fieldIndex(const std::string& name) const;
    const IndexDecl* findIndex(const std::string& name) const;  // case ignored
    // Position of the auto-increment field, or -1 when the table has none.
    int autoIncField() const;
};

struct ProgramDecl {
    std::string program;     // "casebook" or "drugstock"
    std::string windowsDir;  // the fixed directory, e.g. "D:\\worktop\\anhetw\\binglitw"
    std::vector<TableDecl> tables;

    const TableDecl* findTable(const std::string& fileName) const;  // case ignored
};

// The fixed Windows directory taken under the home folder: the drive letter is
// dropped and backslashes become slashes ("D:\a\b" -> "$HOME/a/b").
std::string homeDirFor(const std::string& windowsDir);

}  // namespace store
