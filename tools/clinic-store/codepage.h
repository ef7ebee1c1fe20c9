// Conversion between the old tables' code page 936 text and the UTF-8 the
// store keeps.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace codepage {

// nullopt when the bytes are no valid code page 936 text.
std::optional<std::string> cp936ToUtf8(std::string_view bytes);
// nullopt when the text is no valid UTF-8 or has a character code page 936 lacks.
std::optional<std::string> utf8ToCp936(std::string_view text);

}  // namespace codepage
