#include "utils/escape.h"

#include <cstdio>

namespace utils {

namespace {

// Length of the well-formed UTF-8 sequence at the start of s, or 0.
size_t SequenceLength(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto continuation = [&](size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

bool IsC1(std::string_view sequence) {
  return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
         static_cast<unsigned char>(sequence[1]) < 0xA0;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escape[8];
  while (!text.empty()) {
    const size_t length = SequenceLength(text);
    const auto lead = static_cast<unsigned char>(text[0]);
    if (length == 0 || (length == 1 && (lead < 0x20 || lead == 0x7F))) {
      std::snprintf(escape, sizeof escape, "\\x%02x", lead);
      out += escape;
      text.remove_prefix(1);
      continue;
    }
    const std::string_view sequence = text.substr(0, length);
    if (IsC1(sequence)) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(sequence[1]));
      out += escape;
    } else {
      out += sequence;
    }
    text.remove_prefix(length);
  }
  return out;
}

bool HasC1Control(std::string_view text) {
  for (size_t at = 0; at + 1 < text.size(); ++at) {
    if (IsC1(text.substr(at, 2))) return true;
  }
  return false;
}

}  // namespace utils
