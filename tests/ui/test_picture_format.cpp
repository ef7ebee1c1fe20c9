// The stored picture format: header detection and bitmap checks.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "platform/ui/picture_format.h"

using ui::picture::Bytes;

namespace {

Bytes smallBmp() {
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray a;
    QBuffer b(&a);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "BMP");
    return Bytes(a.begin(), a.end());
}

Bytes header(std::uint16_t count, std::uint16_t type, std::uint32_t length) {
    return {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
            static_cast<unsigned char>(type), static_cast<unsigned char>(type >> 8),
            static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
            static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
}

Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(PictureFormat, StoreWritesTheHeaderWithTheFinalLength) {
    const Bytes bmp = smallBmp();
    EXPECT_EQ(ui::picture::store(bmp), cat(header(1, 0x0100, static_cast<std::uint32_t>(bmp.size())), bmp));
}

TEST(PictureFormat, BitmapIsFoundAfterAMatchingHeaderOnlyElseFromTheFirstByte) {
    const Bytes bmp = smallBmp();
    const auto n = static_cast<std::uint32_t>(bmp.size());
    const struct {
        const char* name;
        Bytes stored;
        Bytes expected;
    } cases[] = {
        {"matching header", cat(header(1, 0x0100, n), bmp), bmp},
        {"no header", bmp, bmp},
        {"length one short", cat(header(1, 0x0100, n - 1), bmp), cat(header(1, 0x0100, n - 1), bmp)},
        {"length one long", cat(header(1, 0x0100, n + 1), bmp), cat(header(1, 0x0100, n + 1), bmp)},
        {"count 2", cat(header(2, 0x0100, n), bmp), cat(header(2, 0x0100, n), bmp)},
        {"other type", cat(header(1, 0x0200, n), bmp), cat(header(1, 0x0200, n), bmp)},
        {"header alone, length 0", header(1, 0x0100, 0), {}},
        {"shorter than a header", {1, 0, 0}, {1, 0, 0}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::picture::bitmapOf(c.stored), c.expected) << c.name;
}

TEST(PictureFormat, CheckRejectsWhatIsNoWholeBitmap) {
    const Bytes bmp = smallBmp();
    Bytes badInfo = bmp;
    badInfo[14] = 99;  // unknown information header size
    Bytes pixelsOutside = bmp;
    pixelsOutside[10] = 0xff;
    pixelsOutside[11] = 0xff;
    const struct {
        const char* name;
        Bytes bytes;
        bool ok;
    } cases[] = {
        {"whole bitmap", bmp, true},
        {"empty", {}, false},
        {"garbage", Bytes(64, 0x5a), false},
        {"truncated inside the headers", Bytes(bmp.begin(), bmp.begin() + 30), false},
        {"unknown information header", badInfo, false},
        {"pixel offset past the end", pixelsOutside, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::picture::checkBitmap(c.bytes).empty(), c.ok) << c.name;
}
