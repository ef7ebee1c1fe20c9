// Memo and graphic contents of a Paradox table. A blob field keeps a leader
// (the first bytes of a memo) followed by a 10-byte pointer: offset (4 bytes,
// the low byte an index into a sub-allocated block, 0xFF for a block of its
// own), length (4) and modification number (2), all little-endian. Values
// longer than the leader live in the table's .MB file, in 4096-byte blocks:
// type 2 holds one blob after a 9-byte header, type 3 up to 64 small blobs
// in 16-byte chunks listed by 5-byte entries after a 12-byte header.
//
// The bytes come across exactly as stored: a graphic keeps whatever header
// the program that wrote it put before the picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace paradox {

struct BlobPointer {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint16_t modification = 0;
};

// Decodes the pointer at the end of a blob field of `size` bytes.
BlobPointer blobPointer(const unsigned char* field, int size);

// Read-only access to one .MB file.
class BlobFile {
public:
    // Opens the file for reading; throws std::runtime_error with a message
    // naming the file when it cannot be opened or is no blob file.
    explicit BlobFile(const std::string& path);
    ~BlobFile();
    BlobFile(const BlobFile&) = delete;
    BlobFile& operator=(const BlobFile&) = delete;

    // The blob a pointer refers to, or nullopt with `reason` set when the
    // pointer leads nowhere sensible (damaged or foreign file).
    std::optional<std::string> read(const BlobPointer& p, std::string& reason) const;

private:
    bool readAt(std::uint64_t offset, void* buf, std::size_t n) const;
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace paradox
