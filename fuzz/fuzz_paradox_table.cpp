// The importer's readers of old tables: a Paradox table file and its memo
// and graphic file, from any bytes. The input is the table file, then a
// 0xFF 0x00 0xFF 0x00 separator, then the memo file (or no memo file).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/clinic-store/paradox_table.h"

namespace {

std::string& dir() {
    static std::string d = [] {
        char tmpl[] = "/tmp/fuzz-paradox-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        return std::string(tmpl);
    }();
    return d;
}

void write(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t sep[] = {0xFF, 0x00, 0xFF, 0x00};
    const std::uint8_t* end = data + size;
    const std::uint8_t* at = std::search(data, end, sep, sep + sizeof sep);
    const std::string db = dir() + "/t.DB", mb = dir() + "/t.MB";
    write(db, data, static_cast<std::size_t>(at - data));
    const bool hasMemo = at != end;
    if (hasMemo) write(mb, at + sizeof sep, static_cast<std::size_t>(end - at - sizeof sep));
    try {
        paradox::Table table(db, hasMemo ? mb : "");
        std::vector<paradox::Value> values;
        std::string reason;
        const int n = std::min(table.recordCount(), 2000);
        for (int r = 0; r < n; ++r) table.read(r, values, reason);
    } catch (const std::exception&) {
        // Refusing a damaged table with a message is the right answer.
    }
    return 0;
}
