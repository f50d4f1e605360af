#include "utils/glob.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

// Go's filepath.Match, case by case.
TEST(Glob, MatchesAsGoDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.rules.yml", "tavi-monitoring.rules.yml", true},
      {"*.rules.yml", ".tavi-monitoring.rules.yml", true},  // no special dot files
      {"*.yml", "prometheus.yml", true},
      {"*", "", true},
      {"a*b", "a/b", false},  // * stops at a slash
      {"a?c", "abc", true},
      {"a?c", "a/c", false},
      {"a?c", "a\u00e9c", true},  // one character, two bytes
      {"[a-c]x", "bx", true},
      {"[^a-c]x", "bx", false},
      {"[^a-c]x", "dx", true},
      {"[\\]]", "]", true},
      {"a\\*", "a*", true},
      {"a\\*", "ab", false},
      {"tavi-monitoring.rules.yml", "tavi-monitoring.rules.yml", true},
      {"tavi-monitoring.rules.ym", "tavi-monitoring.rules.yml", false},
      // Malformed: nothing matches.
      {"[", "[", false},
      {"[]a]", "a", false},
      {"[-a]", "a", false},
      {"a\\", "a", false},
      {"[a-]", "a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(GlobMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Glob, PathsMatchComponentByComponent) {
  EXPECT_TRUE(GlobMatchPath("/etc/*/tavi.yml", "/etc/prometheus/tavi.yml"));
  EXPECT_FALSE(GlobMatchPath("/etc/*", "/etc/prometheus/tavi.yml"));
  EXPECT_FALSE(GlobMatchPath("/etc/prom[/]x", "/etc/prom/x"));  // a slash in a class breaks it
  EXPECT_TRUE(GlobMatchPath("/etc/prometheus/*.rules.yml", "/etc/prometheus/tavi-monitoring.rules.yml"));
}

// A name with a random part matches where some choice of it does.
TEST(Glob, SomeNameOfAFormMatches) {
  std::vector<std::u32string> form;
  for (char32_t c : std::u32string(U".prometheus.yml.")) form.push_back(std::u32string(1, c));
  for (int i = 0; i < 12; ++i) form.push_back(U"0123456789abcdef");
  for (char32_t c : std::u32string(U".tmp")) form.push_back(std::u32string(1, c));
  const std::pair<const char*, bool> cases[] = {
      {"*", true}, {".*", true}, {"*.tmp", true}, {"*.yml", false}, {"*.yml*", true},
      {".prometheus.yml.[0-9]*", true}, {".prometheus.yml.[g-z]*", false}, {"*.rules.yml", false},
      {".prometheus.yml.????????????.tmp", true}, {".prometheus.yml.???????????.tmp", false},
  };
  for (const auto& [pattern, match] : cases) EXPECT_EQ(GlobMatchSome(pattern, form), match) << pattern;
}

TEST(Glob, EscapedTextMatchesItselfAlone) {
  for (const char* text : {"a*b", "x[1].yml", "back\\slash", "q?"}) {
    EXPECT_TRUE(GlobMatch(GlobEscape(text), text)) << text;
    EXPECT_TRUE(HasGlobMeta(text));
  }
  EXPECT_FALSE(GlobMatch(GlobEscape("a*b"), "axb"));
  EXPECT_FALSE(HasGlobMeta("/etc/prometheus/tavi-monitoring.rules.yml"));
}

}  // namespace
}  // namespace utils
