// Writes small Paradox tables for the import tests. pxlib's writer makes the
// .DB file and the memos of the .MB file; it cannot write graphic fields, so
// pictures are added to the .MB file afterwards by this generator, which
// also sets their pointers in the records.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace fixture {

struct FieldSpec {
    std::string name;
    int type;  // paradox::FieldType
    int size;  // bytes in the record (memo and graphic: leader + 10)
};

struct Bytes {
    std::string data;
};

// Empty, integer (also a date as Paradox counts days), double, UTF-8 text
// (alpha and memo fields; written in code page 936) or bytes written as they
// are (a picture, or text that is no valid code page 936).
using Cell = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;

struct TableLayout {
    std::string fileName;  // "bingren.DB"
    std::vector<FieldSpec> fields;
    std::vector<std::vector<Cell>> rows;
};

// The Paradox day number of a calendar date.
std::int64_t paradoxDate(int year, int month, int day);

// Writes dir/fileName and, when the table has blob fields, its .MB file
// (named with the stem and ".MB"). Throws std::runtime_error on failure.
void writeTable(const std::string& dir, const TableLayout& layout);

// A small Windows bitmap file (BMP: file header, information header, pixel
// rows) of the given size, and the same behind the 8-byte graphic header
// the programs write (count 1, type 0x0100, length).
std::string bitmapFile(int width, int height);
std::string withGraphicHeader(const std::string& bmp);

}  // namespace fixture
