#include "tools/clinic-store/paradox_table.h"

// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/store/input_limit.h"
#include "tools/clinic-store/paradox_blobs.h"

namespace paradox {

namespace {

void onPxError(pxdoc_t*, int, const char* msg, void* data) {
    if (data) static_cast<Table*>(data)->noteError(msg ? msg : "unknown error");
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isBlobType(int type) {
    return type == kMemo || type == kBinary || type == kFormattedMemo || type == kOle || type == kGraphic;
}

// The bytes a field of a number type takes in a record; 0 for the types
// whose size the table chooses (alpha, blobs, BCD, bytes).
int fixedSize(int type) {
    switch (type) {
        case kShort: return 2;
        case kDate: case kLong: case kAutoInc: case kTime: return 4;
        case kCurrency: case kNumber: case kTimestamp: return 8;
        case kLogical: return 1;
        default: return 0;
    }
}

// pxlib hands out memory from its own allocator; this gives it back.
struct PxString {
    pxdoc_t* px;
    char* p = nullptr;
    ~PxString() {
        if (p) px->free(px, p);
    }
};

std::uint32_t le(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Checks the layout pxlib relies on before pxlib sees the file: on a header
// with odd numbers or a chain of data blocks that loops, pxlib reads for ever.
// Returns an empty string when the layout is sound, else what is wrong.
std::string layoutProblem(std::FILE* fp, long long fileSize) {
    unsigned char h[0x78] = {};
    if (fileSize < 0x58 || std::fread(h, 1, sizeof h, fp) < 0x58) return "is not a Paradox table";
    const std::uint32_t recordSize = le(h + 0x00, 2);
    const std::uint32_t headerSize = le(h + 0x02, 2);
    const std::uint32_t blockKb = h[0x05];
    const std::uint32_t records = le(h + 0x06, 4);
    const std::uint32_t fileBlocks = le(h + 0x0C, 2);
    const std::uint32_t firstBlock = le(h + 0x0E, 2);
    const std::uint32_t version = h[0x39];
    if (h[0x04] != pxfFileTypIndexDB && h[0x04] != pxfFileTypNonIndexDB) return "is not a Paradox data table";
    if (recordSize == 0 || headerSize < 0x58 || blockKb == 0 || blockKb > 32) return "is not a Paradox table";
    // 3 (Paradox 3.0) to 12 (7.x); pxlib loops for ever on some others.
    if (version < 3 || version > 12) return "is damaged or of an unknown Paradox version (" + std::to_string(version) + ")";
    // The password word inside the fixed part reads 0 or FF00FF00 on a table
    // without one; tables of version 4 and later have a second one after it.
    const std::uint32_t password1 = le(h + 0x25, 4);
    const std::uint32_t password2 = version >= 5 && fileSize >= 0x78 ? le(h + 0x5C, 4) : 0;
    if ((password1 != 0 && password1 != 0xFF00FF00u) || password2 != 0)
        return "is protected by a password or its header is damaged; remove any password in the old program "
               "and copy the table again";
    // Each field takes at least its type and size (2 bytes) and a name
    // pointer (4) in the header; pxlib would otherwise read thousands of
    // field descriptions from beyond it, for seconds and hundreds of MB.
    const std::uint32_t fields = le(h + 0x21, 2);
    const std::uint32_t fieldsStart = version >= 5 ? 0x78 : 0x58;
    if (fields == 0 || fields > 255 || fieldsStart + fields * 6 > headerSize)
        return "is damaged: its header counts " + std::to_string(fields) + " fields, more than it has room for";
    const std::uint32_t lastBlock = le(h + 0x10, 2);
    const long long blockSize = blockKb * 1024LL;
    const long long needed = headerSize + fileBlocks * blockSize;
    if (fileSize < needed)
        return "is truncated: it has " + std::to_string(fileSize) + " bytes, its header needs " + std::to_string(needed);
    // A table file is its header and its blocks, nothing after them: bytes
    // the header does not account for are rows it no longer knows of (a
    // header with zeroed counts would read as an empty table).
    if (fileSize > needed)
        return "is damaged: its header accounts for " + std::to_string(fileBlocks) + " data blocks (" +
               std::to_string(needed) + " bytes), the file has " + std::to_string(fileSize) + " bytes";

    // Each data block starts with the numbers of the next and the previous
    // block and the size of its records less one record.
    std::vector<bool> seen(fileBlocks + 1, false);
    unsigned long long counted = 0;
    std::uint32_t last = 0;
    for (std::uint32_t b = firstBlock; b != 0;) {
        if (b > fileBlocks || seen[b]) return "is damaged: its chain of data blocks is broken";
        seen[b] = true;
        last = b;
        unsigned char bh[6];
        if (std::fseek(fp, static_cast<long>(headerSize + (b - 1) * blockSize), SEEK_SET) != 0 ||
            std::fread(bh, 1, sizeof bh, fp) != sizeof bh)
            return "is damaged: a data block cannot be read";
        const auto added = static_cast<std::int16_t>(le(bh + 4, 2));
        if (added >= 0) counted += static_cast<unsigned>(added) / recordSize + 1;
        b = le(bh, 2);
    }
    if (counted != records)
        return "is damaged: its header counts " + std::to_string(records) + " records, its blocks hold " +
               std::to_string(counted);
    if (last != lastBlock)
        return "is damaged: its header names block " + std::to_string(lastBlock) +
               " as the last data block, its chain ends at block " + std::to_string(last);
    std::rewind(fp);
    return {};
}

}  // namespace

std::string typeName(int type) {
    switch (type) {
        case kAlpha: return "alpha";
        case kDate: return "date";
        case kShort: return "short integer";
        case kLong: return "long integer";
        case kCurrency: return "currency";
        case kNumber: return "number";
        case kLogical: return "logical";
        case kMemo: return "memo";
        case kBinary: return "binary";
        case kFormattedMemo: return "formatted memo";
        case kOle: return "OLE";
        case kGraphic: return "graphic";
        case kTime: return "time";
        case kTimestamp: return "timestamp";
        case kAutoInc: return "auto-increment";
        case kBcd: return "BCD";
        case kBytes: return "bytes";
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "type 0x%02x", type & 0xFF);
    return buf;
}

int fixedSizeOf(int type) {
    switch (type) {
        case kShort: return 2;
        case kDate:
        case kLong:
        case kAutoInc:
        case kTime: return 4;
        case kCurrency:
        case kNumber:
        case kTimestamp: return 8;
        case kLogical: return 1;
        default: return 0;
    }
}

Table::Table(const std::string& dbPath, const std::string& mbPath) : path_(dbPath), mbPath_(mbPath) {
    const std::string name = baseName(dbPath);
    struct stat st {};
    if (::stat(dbPath.c_str(), &st) != 0)
        throw TableError("Cannot read " + dbPath + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw TableError(dbPath + " is not a file");
    if (const std::string big = store::tooLarge(name, static_cast<std::uint64_t>(st.st_size)); !big.empty())
        throw TableError(big);

    // Read-only on purpose: the old tables stay exactly as they were.
    fp_ = std::fopen(dbPath.c_str(), "rb");
    if (!fp_) throw TableError("Cannot read " + dbPath + ": " + std::strerror(errno));
    px_ = PX_new3(onPxError, nullptr, nullptr, nullptr, this);
    if (!px_) {
        std::fclose(fp_);
        throw TableError("Out of memory reading " + dbPath);
    }
    auto fail = [&](const std::string& msg) {
        PX_delete(px_);
        px_ = nullptr;
        std::fclose(fp_);
        fp_ = nullptr;
        throw TableError(msg);
    };
    if (const std::string problem = layoutProblem(fp_, static_cast<long long>(st.st_size)); !problem.empty())
        fail(name + " " + problem);
    if (PX_open_fp(px_, fp_) < 0)
        fail(name + " is not a Paradox table" + (lastError_.empty() ? "" : " (" + lastError_ + ")"));

    const pxhead_t* h = px_->px_head;
    if (h->px_filetype != pxfFileTypIndexDB && h->px_filetype != pxfFileTypNonIndexDB)
        fail(name + " is not a Paradox data table (it is an index or another kind of file)");
    const long long blockSize = static_cast<long long>(h->px_maxtablesize) * 1024;
    const long long expected = h->px_headersize + static_cast<long long>(h->px_fileblocks) * blockSize;
    if (h->px_numfields <= 0 || h->px_recordsize <= 0 || blockSize <= 0 || h->px_numrecords < 0)
        fail(name + " is not a Paradox table (its header is damaged)");
    if (static_cast<long long>(st.st_size) < expected) fail(name + " is truncated");

    int offset = 0;
    for (int i = 0; i < h->px_numfields; ++i) {
        const pxfield_t* f = PX_get_field(px_, i);
        if (!f) fail(name + " is not a Paradox table (its field list is damaged)");
        fields_.push_back({f->px_fname ? f->px_fname : "", static_cast<unsigned char>(f->px_ftype), f->px_flen});
        // pxlib copies a number field's bytes into a buffer of the type's
        // size, whatever size the header gives; a blob field ends in its
        // 10-byte pointer.
        const Field& added = fields_.back();
        const int fixed = fixedSize(added.type);
        if ((fixed > 0 && added.size != fixed) || (isBlobType(added.type) && added.size < 10) || added.size <= 0)
            fail(name + " is damaged: field " + added.name + " (" + typeName(added.type) + ") has " +
                 std::to_string(added.size) + " bytes");
        offsets_.push_back(offset);
        offset += f->px_flen;
    }
    if (offset != h->px_recordsize) fail(name + " is not a Paradox table (its field sizes do not add up)");
    record_.assign(static_cast<std::size_t>(h->px_recordsize), '\0');
    records_ = h->px_numrecords;
    autoInc_ = h->px_autoinc;

    if (!mbPath_.empty()) {
        try {
            mb_ = std::make_unique<BlobFile>(mbPath_);
        } catch (const std::exception& e) {
            fail(e.what());
        }
    }
}

Table::~Table() {
    if (px_) PX_delete(px_);
    if (fp_) std::fclose(fp_);
}

Value Table::blobValue(const unsigned char* data, const Field& f, std::string& reason, bool& ok) {
    const BlobPointer p = blobPointer(data, f.size);
    if (p.length == 0) return {};
    const int leader = f.size - 10;
    if (p.offset == 0) {
        if (static_cast<long long>(p.length) > leader) {
            ok = false;
            reason = "field " + f.name + " claims more bytes than the record holds";
            return {};
        }
        return std::string(reinterpret_cast<const char*>(data), p.length);
    }
    if (!mb_) {
        const auto dot = path_.rfind('.');
        throw TableError(baseName(path_.substr(0, dot)) + ".MB is missing: the memos and pictures of " +
                         baseName(path_) + " are kept there");
    }
    // The length comes from the damaged or foreign file as much as anything.
    if (const std::string big = store::tooLarge("field " + f.name, p.length); !big.empty()) {
        ok = false;
        reason = big;
        return {};
    }
    auto bytes = mb_->read(p, reason);
    if (!bytes) {
        ok = false;
        reason = "field " + f.name + ": " + reason;
        return {};
    }
    return std::move(*bytes);
}

bool Table::read(int recno, std::vector<Value>& out, std::string& reason) {
    out.assign(fields_.size(), Value{});
    lastError_.clear();
    if (!PX_get_record(px_, recno, record_.data())) {
        reason = "the record cannot be read" + (lastError_.empty() ? "" : " (" + lastError_ + ")");
        return false;
    }
    bool ok = true;
    for (std::size_t i = 0; i < fields_.size() && ok; ++i) {
        const Field& f = fields_[i];
        char* data = record_.data() + offsets_[i];
        // An empty field is all zero bytes; pxlib takes an empty long
        // integer or date for the lowest number instead.
        if (std::all_of(data, data + f.size, [](char c) { return c == 0; })) continue;
        // pxlib copies a field of a fixed-size type whatever size the header
        // gives it; a wrong size would overrun its value.
        if (const int fixed = fixedSizeOf(f.type); fixed != 0 && f.size != fixed) {
            ok = false;
            reason = "field " + f.name + " is " + typeName(f.type) + " of " + std::to_string(f.size) +
                     " bytes in the header, which such a field never is";
            break;
        }
        int rc = 0;
        switch (f.type) {
            case kAlpha: {
                PxString s{px_};
                rc = PX_get_data_alpha(px_, data, f.size, &s.p);
                if (rc > 0 && s.p) out[i] = std::string(s.p, ::strnlen(s.p, static_cast<std::size_t>(f.size)));
                break;
            }
            case kShort: {
                short v = 0;
                rc = PX_get_data_short(px_, data, f.size, &v);
                if (rc > 0) out[i] = std::int64_t{v};
                break;
            }
            case kDate:
            case kLong:
            case kAutoInc:
            case kTime: {
                long v = 0;
                rc = PX_get_data_long(px_, data, f.size, &v);
                if (rc > 0) out[i] = std::int64_t{v};
                break;
            }
            case kCurrency:
            case kNumber:
            case kTimestamp: {
                double v = 0;
                rc = PX_get_data_double(px_, data, f.size, &v);
                if (rc > 0) out[i] = v;
                break;
            }
            case kLogical: {
                char v = 0;
                rc = PX_get_data_byte(px_, data, f.size, &v);
                if (rc > 0) out[i] = std::int64_t{v};
                break;
            }
            default:
                if (isBlobType(f.type)) {
                    out[i] = blobValue(reinterpret_cast<const unsigned char*>(data), f, reason, ok);
                } else {
                    out[i] = std::string(data, static_cast<std::size_t>(f.size));
                }
                rc = 1;
                break;
        }
        if (rc < 0) {
            ok = false;
            reason = "field " + f.name + " cannot be read" + (lastError_.empty() ? "" : " (" + lastError_ + ")");
        }
    }
    return ok;
}

}  // namespace paradox
