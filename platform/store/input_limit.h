// The most bytes of outside input that the programs and the store tool
// decode: a stored picture, a pasted bitmap, an old table file or one of its
// memo or graphic contents. Anything larger is refused with a message
// instead of being decoded, so that a damaged or hostile file cannot make a
// program allocate without bound.
#pragma once

#include <cstdint>
#include <string>

namespace store {

inline constexpr std::uint64_t kDefaultInputLimit = 64ull * 1024 * 1024;

// The limit in force (kDefaultInputLimit unless a test set another).
std::uint64_t inputLimit();
// For tests, which use a small limit instead of files of 64 MB.
void setInputLimit(std::uint64_t bytes);

// "<what> is too large: 70.0 MB, more than the 64 MB allowed." when `bytes`
// is beyond the limit, else the empty text.
std::string tooLarge(const std::string& what, std::uint64_t bytes);

}  // namespace store
