// The importer's reader of memo and graphic files on its own: any file, and
// any blob pointer into it (the input's first 10 bytes).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/clinic-store/paradox_blobs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 10) return 0;
    static const std::string path = [] {
        char tmpl[] = "/tmp/fuzz-blobs-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        return std::string(tmpl) + "/t.MB";
    }();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data + 10, 1, size - 10, f);
    std::fclose(f);
    const paradox::BlobPointer p = paradox::blobPointer(data, 10);
    try {
        paradox::BlobFile blobs(path);
        std::string reason;
        const auto bytes = blobs.read(p, reason);
        if (bytes && bytes->size() != p.length) std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
