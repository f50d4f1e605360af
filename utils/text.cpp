#include "utils/text.h"

#include <string.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <functional>
#include <sstream>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace utils {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

#if defined(__x86_64__)
// One pass for N parts at once: for 32 positions in a row, whether each part's first and last
// byte stand there, then a whole comparison at those positions only. Returns false when found
// asked to stop; done is where the blocks ended, the rest of the text is left to the caller.
template <size_t N>
__attribute__((target("avx2"))) bool ByBlocks(std::string_view text, const std::vector<std::string_view>& parts,
                                              const std::function<bool(size_t, size_t)>& found, size_t& done) {
  __m256i first[N], last[N];  // plain arrays: a template argument would drop the vector attributes
  std::array<size_t, N> end;
  size_t longest = 0;
  for (size_t k = 0; k < N; ++k) {
    first[k] = _mm256_set1_epi8(parts[k].front());
    last[k] = _mm256_set1_epi8(parts[k].back());
    end[k] = parts[k].size() - 1;
    longest = std::max(longest, parts[k].size());
  }
  const char* data = text.data();
  size_t at = 0;
  for (; at + longest - 1 + 32 <= text.size(); at += 32) {
    std::array<unsigned, N> hits;
    unsigned any = 0;
    for (size_t k = 0; k < N; ++k) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + end[k]));
      hits[k] = static_cast<unsigned>(
          _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first[k]), _mm256_cmpeq_epi8(b, last[k]))));
      any |= hits[k];
    }
    if (any == 0) continue;
    for (size_t k = 0; k < N; ++k) {
      for (unsigned bits = hits[k]; bits != 0; bits &= bits - 1) {
        const size_t place = at + static_cast<size_t>(__builtin_ctz(bits));
        if (memcmp(data + place, parts[k].data(), parts[k].size()) == 0 && !found(k, place)) return false;
      }
    }
  }
  done = at;
  return true;
}
#endif
}  // namespace

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string TrimUnicodeSpace(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(s, begin, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return std::string(text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

std::string_view Unquote(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
    return s.substr(1, s.size() - 2);
  }
  return s;
}

bool IsUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

size_t Find(std::string_view text, std::string_view part, size_t from) {
  if (from > text.size()) return std::string_view::npos;
  const void* hit = memmem(text.data() + from, text.size() - from, part.data(), part.size());
  return hit == nullptr ? std::string_view::npos : static_cast<size_t>(static_cast<const char*>(hit) - text.data());
}

void FindEach(std::string_view text, const std::vector<std::string_view>& parts,
              const std::function<bool(size_t, size_t)>& found) {
  size_t done = 0;
#if defined(__x86_64__)
  const bool none = std::none_of(parts.begin(), parts.end(), [](std::string_view p) { return p.empty(); });
  if (none && text.size() >= 64 && __builtin_cpu_supports("avx2")) {
    bool more = true;
    switch (parts.size()) {
      case 1: more = ByBlocks<1>(text, parts, found, done); break;
      case 2: more = ByBlocks<2>(text, parts, found, done); break;
      case 3: more = ByBlocks<3>(text, parts, found, done); break;
      case 4: more = ByBlocks<4>(text, parts, found, done); break;
      default: break;
    }
    if (!more) return;
  }
#endif
  // Whatever the blocks did not cover: occurrences starting at done or later.
  for (size_t k = 0; k < parts.size(); ++k) {
    if (parts[k].empty()) continue;
    for (size_t at = Find(text, parts[k], done); at != std::string_view::npos; at = Find(text, parts[k], at + 1)) {
      if (!found(k, at)) return;
    }
  }
}

std::vector<std::string> NonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace utils
