#include "tools/clinic-store/paradox_blobs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace paradox {

namespace {

constexpr std::uint64_t kChunk = 4096;
constexpr unsigned char kHeaderBlock = 0;
constexpr unsigned char kSingleBlob = 2;
constexpr unsigned char kSubAllocated = 3;
constexpr int kSingleHeader = 9;
constexpr int kSubHeader = 12;
constexpr int kSubEntries = 64;

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

}  // namespace

BlobPointer blobPointer(const unsigned char* field, int size) {
    BlobPointer p;
    if (size < 10) return p;
    const unsigned char* tail = field + size - 10;
    p.offset = le32(tail);
    p.length = le32(tail + 4);
    p.modification = le16(tail + 8);
    return p;
}

BlobFile::BlobFile(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("Cannot open " + path + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw std::runtime_error(path + " is not a file");
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    unsigned char head[3];
    if (size_ < kChunk || !readAt(0, head, sizeof head) || head[0] != kHeaderBlock || le16(head + 1) == 0) {
        ::close(fd_);
        throw std::runtime_error(path + " is not a Paradox memo and graphic file");
    }
}

BlobFile::~BlobFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool BlobFile::readAt(std::uint64_t offset, void* buf, std::size_t n) const {
    if (offset > size_ || n > size_ - offset) return false;
    auto* out = static_cast<unsigned char*>(buf);
    while (n > 0) {
        const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<std::string> BlobFile::read(const BlobPointer& p, std::string& reason) const {
    const std::uint64_t block = p.offset & ~std::uint32_t{0xFF};
    const unsigned index = p.offset & 0xFF;
    if (block == 0 || block % kChunk != 0) {
        reason = "its pointer into " + path_ + " is damaged";
        return std::nullopt;
    }
    unsigned char head[kSubHeader + kSubEntries * 5];
    std::uint64_t start = 0;
    std::uint64_t room = 0;
    if (index == 0xFF) {
        if (!readAt(block, head, kSingleHeader) || head[0] != kSingleBlob) {
            reason = "its block in " + path_ + " is missing or damaged";
            return std::nullopt;
        }
        const std::uint64_t chunks = le16(head + 1);
        if (le32(head + 3) != p.length) {
            reason = "its length in " + path_ + " does not match the table";
            return std::nullopt;
        }
        start = block + kSingleHeader;
        room = chunks * kChunk >= kSingleHeader ? chunks * kChunk - kSingleHeader : 0;
    } else {
        if (index >= kSubEntries || !readAt(block, head, sizeof head) || head[0] != kSubAllocated) {
            reason = "its block in " + path_ + " is missing or damaged";
            return std::nullopt;
        }
        const unsigned char* entry = head + kSubHeader + index * 5;
        const std::uint64_t at = std::uint64_t{entry[0]} * 16;
        const std::uint64_t chunks16 = entry[1];
        if (at < sizeof head || chunks16 == 0) {
            reason = "its entry in " + path_ + " is empty or damaged";
            return std::nullopt;
        }
        start = block + at;
        room = std::min<std::uint64_t>(chunks16 * 16, kChunk - at);
    }
    if (p.length > room) {
        reason = "it is longer than its place in " + path_;
        return std::nullopt;
    }
    std::string data(p.length, '\0');
    if (!readAt(start, data.data(), data.size())) {
        reason = "it lies beyond the end of " + path_ + " (the file is truncated)";
        return std::nullopt;
    }
    return data;
}

}  // namespace paradox
