// A whole file read or written as bytes, for tests that damage a store or
// compare a file before and after.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace testsupport
