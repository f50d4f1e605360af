#include "src/prometheus/alertmanager_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fixture.h"

namespace prometheus {
namespace {

// Debian's /etc/default/prometheus-alertmanager as the package ships it.
std::string Debian() { return platform::Fixture("systemd/prometheus-alertmanager.default"); }

const std::vector<std::string> kWords = {"--cluster.listen-address=", "--web.listen-address=127.0.0.1:9093"};
const std::string kAdded = "--cluster.listen-address= --web.listen-address=127.0.0.1:9093";
const std::string kMark = "# mark";

struct TCase {
  const char* name;
  std::string before;
  std::string after;  // "" where the edit is refused
};

TEST(WithArgs, AddsTheWordsWhereBothReadersReadArgsAlike) {
  const std::string debian = Debian();
  ASSERT_TRUE(debian.ends_with("\nARGS=\"\"\n"));
  const std::vector<TCase> cases = {
      {"DebianEmptyArgs", debian, debian.substr(0, debian.size() - 3) + "\"" + kAdded + "\"\n"},
      {"OwnArgsKept", "ARGS=\"--log.level=debug\"  \n", "ARGS=\"--log.level=debug " + kAdded + "\"\n"},
      {"SingleQuoted", "ARGS='--log.level=debug'\n", "ARGS=\"--log.level=debug " + kAdded + "\"\n"},
      {"PlainWord", "ARGS=--log.level=debug", "ARGS=\"--log.level=debug " + kAdded + "\""},
      {"NoArgsLine", "# nothing\n", "# nothing\nARGS=\"" + kAdded + "\"\n"},
      {"EmptyFile", "", "ARGS=\"" + kAdded + "\"\n"},
      {"LastAssignmentCounts", "ARGS=\"--log.level=warn\"\nARGS=\"\"\n",
       "ARGS=\"--log.level=warn\"\nARGS=\"" + kAdded + "\"\n"},
      {"CommentedArgsDoNotCount", "#ARGS=\"--x\"\nARGS=\"\"\n", "#ARGS=\"--x\"\nARGS=\"" + kAdded + "\"\n"},
      // systemd ignores an exported assignment; the line added is the one both read.
      {"ExportIgnored", "export ARGS=\"\"\n", "export ARGS=\"\"\nARGS=\"" + kAdded + "\"\n"},
      {"Expansion", "ARGS=\"$EXTRA\"\n", ""},
      {"CommandSubstitution", "ARGS=\"`cat /etc/am.args`\"\n", ""},
      {"SingleQuotedDollar", "ARGS='--web.external-url=http://h/$x'\n", ""},
      {"Backslash", "ARGS=\"--a=\\\\d\"\n", ""},
      {"TwoWordsUnquoted", "ARGS=--a --b\n", ""},
      {"CarriageReturn", "ARGS=\"\"\r\n", ""},
      // Forms the line pattern misses but systemd reads: the edit would drop the administrator's value.
      {"BlanksAroundTheSign", "ARGS = \"--log.level=debug\"\n", ""},
      {"ContinuedFromTheLineAbove", "B=x \\\nARGS=\"\"\n", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto next = WithArgs(c.before, kWords);
    EXPECT_EQ(next.value_or(""), c.after) << (next ? "" : next.error().Why);
  }
}

TEST(WithArgs, TheMarkStandsAboveTheLineItChanged) {
  EXPECT_EQ(WithArgs("# head\nARGS=\"\"\n# tail\n", {"--x"}, kMark).value_or(""),
            "# head\n" + kMark + "\nARGS=\"--x\"\n# tail\n");
  EXPECT_EQ(WithArgs("# head", {"--x"}, kMark).value_or(""), "# head\n" + kMark + "\nARGS=\"--x\"\n");
}

TEST(WithoutMarkedArg, TakesBackOnlyWhatTheMarkSaysWasAdded) {
  const std::string marked = "# head\n" + kMark + "\nARGS=\"" + kAdded + "\"\n";
  EXPECT_EQ(WithoutMarkedArg(marked, kWords[1], kMark).value_or(std::nullopt),
            "# head\nARGS=\"--cluster.listen-address=\"\n");
  // Without the mark the address is the administrator's own.
  EXPECT_EQ(WithoutMarkedArg("ARGS=\"" + kAdded + "\"\n", kWords[1], kMark).value_or("(failed)"), std::nullopt);
  // The administrator moved it elsewhere since: only the mark goes.
  EXPECT_EQ(WithoutMarkedArg(kMark + "\nARGS=\"--log.level=debug\"\n", kWords[1], kMark).value_or(std::nullopt),
            "ARGS=\"--log.level=debug\"\n");
  EXPECT_EQ(WithoutMarkedArg(kMark + "\n", kWords[1], kMark).value_or(std::nullopt), "");
  EXPECT_FALSE(WithoutMarkedArg(kMark + "\nARGS=\"$X " + kWords[1] + "\"\n", kWords[1], kMark));
}

}  // namespace
}  // namespace prometheus
