#include "tests/tools/paradox_fixture.h"

extern "C" {
#include <paradox.h>
}
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tools/clinic-store/codepage.h"

namespace fixture {

namespace {

constexpr std::uint32_t kChunk = 4096;

bool isBlob(int type) {
    return type == pxfMemoBLOb || type == pxfBLOb || type == pxfFmtMemoBLOb || type == pxfOLE ||
           type == pxfGraphic;
}

void put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string stem(const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

void pwriteAll(int fd, const std::string& bytes, off_t at) {
    if (::pwrite(fd, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("fixture: cannot write");
}

// pxlib reports through this; failures show in its return codes, and an
// exception must not cross its C frames.
void onError(pxdoc_t*, int, const char*, void*) {}

struct Picture {
    std::size_t row;
    std::size_t field;
    std::string bytes;
};

// Puts each picture into a block of its own at the end of the .MB file and
// points its record's field at it.
void addPictures(const std::string& dbPath, const std::string& mbPath, const TableLayout& layout,
                 const std::vector<Picture>& pictures) {
    std::vector<long> recordPos(layout.rows.size(), -1);
    {
        pxdoc_t* px = PX_new2(onError, nullptr, nullptr, nullptr);
        if (PX_open_file(px, dbPath.c_str()) < 0) throw std::runtime_error("fixture: cannot reopen " + dbPath);
        std::vector<char> rec(static_cast<std::size_t>(PX_get_recordsize(px)));
        for (std::size_t r = 0; r < layout.rows.size(); ++r) {
            int deleted = 0;
            pxdatablockinfo_t info {};
            if (PX_get_record2(px, static_cast<int>(r), rec.data(), &deleted, &info) == nullptr)
                throw std::runtime_error("fixture: cannot find record");
            recordPos[r] = info.recordpos;
        }
        PX_close(px);
        PX_delete(px);
    }
    const int db = ::open(dbPath.c_str(), O_RDWR);
    const int mb = ::open(mbPath.c_str(), O_RDWR);
    if (db < 0 || mb < 0) throw std::runtime_error("fixture: cannot open the table files");
    struct stat st {};
    ::fstat(mb, &st);
    std::uint32_t end = (static_cast<std::uint32_t>(st.st_size) + kChunk - 1) / kChunk * kChunk;
    std::uint16_t modification = 100;
    for (const auto& p : pictures) {
        const std::uint32_t chunks = static_cast<std::uint32_t>((9 + p.bytes.size() + kChunk - 1) / kChunk);
        std::string block(chunks * kChunk, '\0');
        block[0] = 2;
        put16(block, 1, static_cast<std::uint16_t>(chunks));
        put32(block, 3, static_cast<std::uint32_t>(p.bytes.size()));
        put16(block, 7, modification);
        std::memcpy(block.data() + 9, p.bytes.data(), p.bytes.size());
        pwriteAll(mb, block, end);

        int offset = 0;
        for (std::size_t i = 0; i < p.field; ++i) offset += layout.fields[i].size;
        std::string pointer(10, '\0');
        put32(pointer, 0, end | 0xFF);
        put32(pointer, 4, static_cast<std::uint32_t>(p.bytes.size()));
        put16(pointer, 8, modification);
        pwriteAll(db, pointer, recordPos[p.row] + offset + layout.fields[p.field].size - 10);
        end += chunks * kChunk;
        ++modification;
    }
    ::close(db);
    ::close(mb);
}

}  // namespace

std::int64_t paradoxDate(int year, int month, int day) { return PX_GregorianToSdn(year, month, day) - 1721425; }

void writeTable(const std::string& dir, const TableLayout& layout) {
    const std::string dbPath = dir + "/" + layout.fileName;
    const std::string mbPath = dir + "/" + stem(layout.fileName) + ".MB";
    const std::size_t n = layout.fields.size();
    bool blobs = false;

    pxdoc_t* px = PX_new2(onError, nullptr, nullptr, nullptr);
    // pxlib takes the field list over and frees it with the table.
    auto* fields = static_cast<pxfield_t*>(std::malloc(n * sizeof(pxfield_t)));
    for (std::size_t i = 0; i < n; ++i) {
        fields[i].px_fname = ::strdup(layout.fields[i].name.c_str());
        fields[i].px_ftype = static_cast<char>(layout.fields[i].type);
        fields[i].px_flen = layout.fields[i].size;
        fields[i].px_fdc = 0;
        blobs = blobs || isBlob(layout.fields[i].type);
    }
    if (PX_create_file(px, fields, static_cast<int>(n), dbPath.c_str(), pxfFileTypNonIndexDB) < 0)
        throw std::runtime_error("fixture: cannot create " + dbPath);
    if (blobs && PX_set_blob_file(px, mbPath.c_str()) < 0)
        throw std::runtime_error("fixture: cannot create " + mbPath);

    std::vector<Picture> pictures;
    for (std::size_t r = 0; r < layout.rows.size(); ++r) {
        const auto& row = layout.rows[r];
        std::vector<std::string> texts(n);
        std::vector<pxval_t*> vals(n);
        for (std::size_t i = 0; i < n; ++i) {
            MAKE_PXVAL(px, vals[i]);
            pxval_t* v = vals[i];
            v->type = layout.fields[i].type;
            const Cell& c = i < row.size() ? row[i] : Cell{};
            if (std::holds_alternative<std::monostate>(c)) {
                v->isnull = 1;
            } else if (auto* iv = std::get_if<std::int64_t>(&c)) {
                v->value.lval = static_cast<long>(*iv);
            } else if (auto* dv = std::get_if<double>(&c)) {
                v->value.dval = *dv;
            } else if (auto* sv = std::get_if<std::string>(&c)) {
                auto bytes = codepage::utf8ToCp936(*sv);
                if (!bytes) throw std::runtime_error("fixture: text has no code page 936 form");
                texts[i] = *bytes;
                v->value.str.val = texts[i].data();
                v->value.str.len = static_cast<int>(texts[i].size());
            } else if (layout.fields[i].type == pxfGraphic) {
                // pxlib writes no graphic data; the picture is added below.
                pictures.push_back({r, i, std::get<Bytes>(c).data});
                v->isnull = 1;
            } else {
                texts[i] = std::get<Bytes>(c).data;
                v->value.str.val = texts[i].data();
                v->value.str.len = static_cast<int>(texts[i].size());
            }
        }
        if (PX_insert_record(px, vals.data()) < 0) throw std::runtime_error("fixture: cannot write a record");
        for (auto* v : vals) FREE_PXVAL(px, v);
    }
    PX_close(px);
    PX_delete(px);
    if (!pictures.empty()) addPictures(dbPath, mbPath, layout, pictures);
}

std::string bitmapFile(int width, int height) {
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const std::uint32_t pixels = static_cast<std::uint32_t>(rowBytes * height);
    std::string bmp(54 + pixels, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
    put32(bmp, 10, 54);
    put32(bmp, 14, 40);
    put32(bmp, 18, static_cast<std::uint32_t>(width));
    put32(bmp, 22, static_cast<std::uint32_t>(height));
    put16(bmp, 26, 1);
    put16(bmp, 28, 24);
    put32(bmp, 34, pixels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = 54 + static_cast<std::size_t>(y * rowBytes + x * 3);
            bmp[at] = static_cast<char>(x * 255 / std::max(1, width - 1));       // blue
            bmp[at + 1] = static_cast<char>(y * 255 / std::max(1, height - 1));  // green
            bmp[at + 2] = static_cast<char>(0x80);                                // red
        }
    return bmp;
}

std::string withGraphicHeader(const std::string& bmp) {
    std::string out(8, '\0');
    put16(out, 0, 1);
    put16(out, 2, 0x0100);
    put32(out, 4, static_cast<std::uint32_t>(bmp.size()));
    return out + bmp;
}

}  // namespace fixture
