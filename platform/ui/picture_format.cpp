#include "platform/ui/picture_format.h"

#include <algorithm>

namespace ui::picture {
namespace {

std::uint32_t le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}

std::uint32_t le32(const Bytes& b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

void putLe16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<unsigned char>(v & 0xff);
    b[at + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
}

void putLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    putLe16(b, at, v & 0xffff);
    putLe16(b, at + 2, v >> 16);
}

constexpr std::size_t kFileHeader = 14;

}  // namespace

Bytes bitmapOf(const Bytes& stored) {
    if (stored.size() >= kHeaderSize && le16(stored, 0) == kHeaderCount && le16(stored, 2) == kHeaderType &&
        le32(stored, 4) == stored.size() - kHeaderSize)
        return Bytes(stored.begin() + kHeaderSize, stored.end());
    return stored;
}

Bytes store(const Bytes& bitmapFile) {
    // One allocation of the final size: the header, then the file copied
    // behind it.
    Bytes out(kHeaderSize + bitmapFile.size());
    putLe16(out, 0, kHeaderCount);
    putLe16(out, 2, kHeaderType);
    putLe32(out, 4, static_cast<std::uint32_t>(bitmapFile.size()));
    std::copy(bitmapFile.begin(), bitmapFile.end(), out.begin() + kHeaderSize);
    return out;
}

std::string checkBitmap(const Bytes& f) {
    if (f.size() < kFileHeader + 12) return "Bitmap image is not valid";
    if (f[0] != 'B' || f[1] != 'M') return "Bitmap image is not valid";
    const std::uint32_t infoSize = le32(f, kFileHeader);
    // Core (12), info (40) and the later versions (52, 56, 64, 108, 124).
    switch (infoSize) {
    case 12: case 40: case 52: case 56: case 64: case 108: case 124: break;
    default: return "Bitmap image is not valid";
    }
    if (kFileHeader + infoSize > f.size()) return "Bitmap image is not valid";
    const std::uint32_t pixels = le32(f, 10);
    if (pixels < kFileHeader + infoSize || pixels > f.size()) return "Bitmap image is not valid";
    return {};
}

}  // namespace ui::picture
