#pragma once
// Base64 text back to its bytes.
#include <optional>
#include <string>
#include <string_view>

namespace utils {

// The bytes that text (standard alphabet, padded) encodes; nothing when text is no base64.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace utils
