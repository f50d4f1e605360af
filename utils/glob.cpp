#include "utils/glob.h"

#include <optional>
#include <utility>

namespace utils {

namespace {

// One code point of text at at, which it passes; an invalid byte stands for itself.
char32_t NextRune(std::string_view text, size_t& at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
  if (length == 1 || at + length > text.size()) {
    ++at;
    return lead;
  }
  char32_t rune = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) rune = (rune << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  at += length;
  return rune;
}

struct TToken {
  enum Kind { Literal, Any, Star, Class } Type = Literal;
  char32_t Rune = 0;
  bool Negated = false;
  std::vector<std::pair<char32_t, char32_t>> Ranges;

  bool Matches(char32_t r) const {
    switch (Type) {
      case Literal: return r == Rune;
      case Any: return r != U'/';
      case Star: return r != U'/';
      case Class: break;
    }
    bool in = false;
    for (const auto& [lo, hi] : Ranges) in = in || (lo <= r && r <= hi);
    return in != Negated;
  }
};

// A class's character at at: escaped or plain, never an unescaped "-" or "]".
std::optional<char32_t> ClassRune(std::string_view pattern, size_t& at) {
  if (at >= pattern.size() || pattern[at] == '-' || pattern[at] == ']') return std::nullopt;
  if (pattern[at] == '\\' && ++at >= pattern.size()) return std::nullopt;
  return NextRune(pattern, at);
}

// The class that begins after "[" at at, which ends past its "]".
std::optional<TToken> ParseClass(std::string_view pattern, size_t& at) {
  TToken token{TToken::Class};
  if (at < pattern.size() && pattern[at] == '^') {
    token.Negated = true;
    ++at;
  }
  for (;;) {
    if (at < pattern.size() && pattern[at] == ']' && !token.Ranges.empty()) {
      ++at;
      return token;
    }
    const auto lo = ClassRune(pattern, at);
    if (!lo) return std::nullopt;
    char32_t hi = *lo;
    if (at < pattern.size() && pattern[at] == '-') {
      ++at;
      const auto end = ClassRune(pattern, at);
      if (!end) return std::nullopt;
      hi = *end;
    }
    token.Ranges.emplace_back(*lo, hi);
  }
}

// The tokens of pattern; nothing for a malformed one.
std::optional<std::vector<TToken>> Parse(std::string_view pattern) {
  std::vector<TToken> tokens;
  for (size_t at = 0; at < pattern.size();) {
    const char c = pattern[at];
    if (c == '*' || c == '?') {
      tokens.push_back({c == '*' ? TToken::Star : TToken::Any});
      ++at;
    } else if (c == '[') {
      ++at;
      auto token = ParseClass(pattern, at);
      if (!token) return std::nullopt;
      tokens.push_back(std::move(*token));
    } else {
      if (c == '\\' && ++at >= pattern.size()) return std::nullopt;
      tokens.push_back({TToken::Literal, NextRune(pattern, at)});
    }
  }
  return tokens;
}

bool AnyMatches(const TToken& token, const std::u32string& position) {
  for (char32_t r : position)
    if (token.Matches(r)) return true;
  return false;
}

}  // namespace

bool HasGlobMeta(std::string_view text) { return text.find_first_of("*?[\\") != std::string_view::npos; }

bool GlobMatchSome(std::string_view pattern, const std::vector<std::u32string>& positions) {
  const auto tokens = Parse(pattern);
  if (!tokens) return false;
  const size_t n = tokens->size(), m = positions.size();
  // matched[i][j]: the tokens from i on match the positions from j on.
  std::vector<std::vector<char>> matched(n + 1, std::vector<char>(m + 1, 0));
  matched[n][m] = 1;
  for (size_t i = n; i-- > 0;) {
    const TToken& token = (*tokens)[i];
    for (size_t j = m + 1; j-- > 0;) {
      const bool one = j < m && AnyMatches(token, positions[j]);
      matched[i][j] = token.Type == TToken::Star ? matched[i + 1][j] || (one && matched[i][j + 1])
                                                 : one && matched[i + 1][j + 1];
    }
  }
  return matched[0][0];
}

bool GlobMatch(std::string_view pattern, std::string_view name) {
  std::vector<std::u32string> positions;
  for (size_t at = 0; at < name.size();) positions.push_back(std::u32string(1, NextRune(name, at)));
  return GlobMatchSome(pattern, positions);
}

bool GlobMatchPath(std::string_view pattern, std::string_view path) {
  for (;;) {
    const size_t p = pattern.find('/'), q = path.find('/');
    if ((p == std::string_view::npos) != (q == std::string_view::npos)) return false;
    if (!GlobMatch(pattern.substr(0, p), path.substr(0, q))) return false;
    if (p == std::string_view::npos) return true;
    pattern.remove_prefix(p + 1);
    path.remove_prefix(q + 1);
  }
}

std::string GlobEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace utils
