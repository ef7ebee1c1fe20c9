// The stored-picture reader: the graphic header, the bitmap file's headers
// and the decoded size, on any bytes a graphic field may hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/ui/picture_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ui::picture::Bytes stored(data, data + size);
    const ui::picture::Bytes bmp = ui::picture::bitmapOf(stored);
    // The bitmap is the whole field or what follows a matching header.
    if (bmp.size() != stored.size() && bmp.size() + ui::picture::kHeaderSize != stored.size()) std::abort();
    if (ui::picture::checkBitmap(bmp).empty()) (void)ui::picture::decodedSize(bmp);
    // Storing and reading back gives the same bitmap file.
    if (ui::picture::bitmapOf(ui::picture::store(bmp)) != bmp) std::abort();
    return 0;
}
