// One Paradox table (.DB, with its .MB when it has one), read through pxlib.
// Values come as the file holds them: text as code page bytes, dates as the
// table's day numbers (day 1 = 0001-01-01), currency as its double.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct px_doc;

namespace paradox {

// Field types as the table header numbers them.
enum FieldType : int {
    kAlpha = 0x01,
    kDate = 0x02,
    kShort = 0x03,
    kLong = 0x04,
    kCurrency = 0x05,
    kNumber = 0x06,
    kLogical = 0x09,
    kMemo = 0x0C,
    kBinary = 0x0D,
    kFormattedMemo = 0x0E,
    kOle = 0x0F,
    kGraphic = 0x10,
    kTime = 0x14,
    kTimestamp = 0x15,
    kAutoInc = 0x16,
    kBcd = 0x17,
    kBytes = 0x18,
};

// "alpha", "memo", "graphic", ... for messages; "type 0x.." when unknown.
std::string typeName(int type);

// The bytes a field of a fixed-size type takes in a record (a short integer
// 2, a date 4, currency 8, ...); 0 for types of any size (alpha, memo, ...).
int fixedSizeOf(int type);

// The day number of 1899-12-30, the day the programs count from.
inline constexpr long kDayOf18991230 = 693594;

struct Field {
    std::string name;
    int type = 0;
    int size = 0;  // bytes in the record
};

// Empty, an integer (also dates and logicals), a double, or bytes.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

// A table file that cannot be read at all: the message names the file.
class TableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BlobFile;

class Table {
public:
    // `mbPath` may be empty when the table has no blob file. Throws
    // TableError when the file is no Paradox table or is cut short.
    Table(const std::string& dbPath, const std::string& mbPath);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const std::vector<Field>& fields() const { return fields_; }
    int recordCount() const { return records_; }
    // The highest number the table's auto-increment field has handed out.
    std::int64_t autoIncrement() const { return autoInc_; }

    // Reads record `recno` (0-based). Returns false with `reason` when the
    // record cannot be read whole; throws TableError when a blob lives in a
    // .MB file the table was opened without.
    bool read(int recno, std::vector<Value>& out, std::string& reason);

    // Called by pxlib's error handler.
    void noteError(const std::string& message) { lastError_ = message; }

private:
    Value blobValue(const unsigned char* data, const Field& f, std::string& reason, bool& ok);

    std::string path_;
    std::string mbPath_;
    px_doc* px_ = nullptr;
    std::FILE* fp_ = nullptr;
    std::unique_ptr<BlobFile> mb_;
    std::vector<Field> fields_;
    std::vector<int> offsets_;
    std::vector<char> record_;
    int records_ = 0;
    std::int64_t autoInc_ = 0;
    std::string lastError_;
};

}  // namespace paradox
