// The stored picture format of a graphic field: an 8-byte little-endian
// header (count 1, type 0x0100, length of what follows) and a Windows bitmap
// file. Pure functions over bytes; nothing here reads outside its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui::picture {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t kHeaderSize = 8;
constexpr std::uint16_t kHeaderCount = 1;
constexpr std::uint16_t kHeaderType = 0x0100;

// The bitmap file inside a stored field: after the header when the field
// holds at least 8 bytes reading count 1, type 0x0100 and a length equal to
// the field's size less 8; otherwise the whole field.
Bytes bitmapOf(const Bytes& stored);

// The stored form of a bitmap file: the header with its length, then the file.
Bytes store(const Bytes& bitmapFile);

// Checks that bytes form a Windows bitmap file whose headers stay inside the
// bytes (file header "BM", an information header of a known size, pixel data
// inside). Returns an empty string when they do, else what is wrong.
std::string checkBitmap(const Bytes& bitmapFile);

// The bytes a bitmap file that passed checkBitmap takes once decoded: its
// width times its height, four bytes a pixel (0 when it cannot tell).
std::uint64_t decodedSize(const Bytes& bitmapFile);

}  // namespace ui::picture
