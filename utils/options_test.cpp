#include "utils/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace utils {
namespace {

// The program's own option set, as start-up registers it.
struct Values {
  std::string ll, c, u, n, p, f;
  bool version = false;
};

void Register(TOptionSet& set, Values& v) {
  set.Text("ll", &v.ll, "info", "run with log level");
  set.Text("c", &v.c, "", "run configure (n[ode-exporter]|p[rometheus]|g[rafana])");
  set.Text("u", &v.u, "", "run unconfigure (n[ode-exporter]|p[rometheus]|g[rafana])");
  set.Text("n", &v.n, "192.168.1.0/24", "set the network to search for nodes");
  set.Text("p", &v.p, "9100", "set the port to search for nodes");
  set.Text("f", &v.f, "", "specify a file with settings for searching nodes");
  set.Bool("version", &v.version, false, "print version info");
}

const char kUsage[] =
    "Usage of tavi-monitoring:\n"
    "  -c string\n"
    "    \trun configure (n[ode-exporter]|p[rometheus]|g[rafana])\n"
    "  -f string\n"
    "    \tspecify a file with settings for searching nodes\n"
    "  -ll string\n"
    "    \trun with log level (default \"info\")\n"
    "  -n string\n"
    "    \tset the network to search for nodes (default \"192.168.1.0/24\")\n"
    "  -p string\n"
    "    \tset the port to search for nodes (default \"9100\")\n"
    "  -u string\n"
    "    \trun unconfigure (n[ode-exporter]|p[rometheus]|g[rafana])\n"
    "  -version\n"
    "    \tprint version info\n";

TEST(TOptionSet, UsageListsOptionsAlphabeticallyWithDefaults) {
  TOptionSet set("tavi-monitoring");
  Values v;
  Register(set, v);
  EXPECT_EQ(set.Usage("tavi-monitoring"), kUsage);
  EXPECT_EQ(set.Usage("").substr(0, 7), "Usage:\n");
}

TEST(TOptionSet, RegistrationStoresDefaults) {
  TOptionSet set;
  Values v{"x", "x", "x", "x", "x", "x", true};
  Register(set, v);
  EXPECT_EQ(v.ll, "info");
  EXPECT_EQ(v.c, "");
  EXPECT_EQ(v.n, "192.168.1.0/24");
  EXPECT_EQ(v.p, "9100");
  EXPECT_FALSE(v.version);
}

TEST(TOptionSet, UsageShowsHelpLinesAndTrueBoolDefault) {
  TOptionSet set;
  bool b = false;
  std::string s;
  set.Bool("dry", &b, true, "do nothing");
  set.Text("x", &s, "a\"b", "first\nsecond");
  EXPECT_EQ(set.Usage("p"),
            "Usage of p:\n"
            "  -dry\n"
            "    \tdo nothing (default true)\n"
            "  -x string\n"
            "    \tfirst\n"
            "    \tsecond (default \"a\\\"b\")\n");
}

struct ParseCase {
  std::string name;
  std::vector<std::string> args;
  TOptionSet::Result result;
  Values want;          // checked when result is Ok
  std::string complaint;  // first line of err when result is Bad
};

Values Defaults() { return Values{"info", "", "", "192.168.1.0/24", "9100", "", false}; }

Values With(void (*change)(Values&)) {
  Values v = Defaults();
  change(v);
  return v;
}

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, Parses) {
  const auto& tc = GetParam();
  TOptionSet set("tavi-monitoring");
  Values v;
  Register(set, v);
  std::string err;
  const auto result = set.Parse(tc.args, err);
  ASSERT_EQ(static_cast<int>(result), static_cast<int>(tc.result)) << err;
  switch (result) {
    case TOptionSet::Result::Ok:
      EXPECT_EQ(err, "");
      EXPECT_EQ(v.ll, tc.want.ll);
      EXPECT_EQ(v.c, tc.want.c);
      EXPECT_EQ(v.u, tc.want.u);
      EXPECT_EQ(v.n, tc.want.n);
      EXPECT_EQ(v.p, tc.want.p);
      EXPECT_EQ(v.f, tc.want.f);
      EXPECT_EQ(v.version, tc.want.version);
      break;
    case TOptionSet::Result::Help:
      EXPECT_EQ(err, kUsage);
      break;
    case TOptionSet::Result::Bad:
      EXPECT_EQ(err, tc.complaint + "\n" + kUsage);
      break;
  }
}

using R = TOptionSet::Result;

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTable,
    ::testing::Values(
        ParseCase{"Empty", {}, R::Ok, Defaults(), ""},
        ParseCase{"ValueAsNextArgument", {"-c", "npg"}, R::Ok, With([](Values& v) { v.c = "npg"; }), ""},
        ParseCase{"ValueAfterEquals", {"-c=n"}, R::Ok, With([](Values& v) { v.c = "n"; }), ""},
        ParseCase{"TwoDashes", {"--u", "g", "--ll=debug"}, R::Ok,
                  With([](Values& v) { v.u = "g"; v.ll = "debug"; }), ""},
        ParseCase{"EqualsInsideValue", {"-n=a=b"}, R::Ok, With([](Values& v) { v.n = "a=b"; }), ""},
        ParseCase{"EmptyValueAfterEquals", {"-p="}, R::Ok, With([](Values& v) { v.p = ""; }), ""},
        ParseCase{"NextArgumentTakenEvenWithDash", {"-c", "-u"}, R::Ok, With([](Values& v) { v.c = "-u"; }), ""},
        ParseCase{"LastOccurrenceWins", {"-c", "n", "-c", "p"}, R::Ok, With([](Values& v) { v.c = "p"; }), ""},
        ParseCase{"AllOptions",
                  {"-ll", "trace", "-c", "n", "-u", "p", "-n", "127.0.0.1/32", "-p", "9200", "-f", "/tmp/s"},
                  R::Ok,
                  With([](Values& v) {
                    v.ll = "trace"; v.c = "n"; v.u = "p"; v.n = "127.0.0.1/32"; v.p = "9200"; v.f = "/tmp/s";
                  }),
                  ""},
        ParseCase{"BoolAlone", {"-version"}, R::Ok, With([](Values& v) { v.version = true; }), ""},
        ParseCase{"BoolDoesNotTakeNextArgument", {"-version", "false", "-c", "n"}, R::Bad, {},
                  "unexpected argument: \"false\""},
        ParseCase{"BoolTrue", {"--version=true"}, R::Ok, With([](Values& v) { v.version = true; }), ""},
        ParseCase{"BoolOne", {"-version=1"}, R::Ok, With([](Values& v) { v.version = true; }), ""},
        ParseCase{"BoolT", {"-version=T"}, R::Ok, With([](Values& v) { v.version = true; }), ""},
        ParseCase{"BoolTRUE", {"-version=TRUE"}, R::Ok, With([](Values& v) { v.version = true; }), ""},
        ParseCase{"BoolTitleTrue", {"-version=True"}, R::Ok, With([](Values& v) { v.version = true; }), ""},
        ParseCase{"BoolFalseAfterTrue", {"-version", "-version=false"}, R::Ok, Defaults(), ""},
        ParseCase{"BoolZero", {"-version=0"}, R::Ok, Defaults(), ""},
        ParseCase{"BoolF", {"-version=f"}, R::Ok, Defaults(), ""},
        ParseCase{"BoolFALSE", {"-version=FALSE"}, R::Ok, Defaults(), ""},
        ParseCase{"BoolTitleFalse", {"-version=False"}, R::Ok, Defaults(), ""},
        // A word that is no option is rejected, wherever it stands, also after "--".
        ParseCase{"NonOptionWord", {"-c", "p", "-n", "10.0.0.0/24", "scan-now", "-p", "9999"}, R::Bad, {},
                  "unexpected argument: \"scan-now\""},
        ParseCase{"LoneDash", {"-", "-c", "n"}, R::Bad, {}, "unexpected argument: \"-\""},
        ParseCase{"WordAfterDoubleDash", {"-u", "p", "--", "-c", "n"}, R::Bad, {}, "unexpected argument: \"-c\""},
        ParseCase{"DoubleDashLast", {"-u", "p", "--"}, R::Ok, With([](Values& v) { v.u = "p"; }), ""},
        ParseCase{"EmptyWord", {"-c", "n", ""}, R::Bad, {}, "unexpected argument: \"\""},
        ParseCase{"ShortHelp", {"-h"}, R::Help, {}, ""},
        ParseCase{"LongHelp", {"-help"}, R::Help, {}, ""},
        ParseCase{"DoubleDashHelp", {"--help"}, R::Help, {}, ""},
        ParseCase{"HelpAfterOptions", {"-c", "n", "--h"}, R::Help, {}, ""},
        ParseCase{"HelpWithValue", {"-h=1"}, R::Help, {}, ""},
        ParseCase{"Unknown", {"-z"}, R::Bad, {}, "flag provided but not defined: -z"},
        ParseCase{"UnknownWithValue", {"--zz=1"}, R::Bad, {}, "flag provided but not defined: -zz"},
        ParseCase{"NoAbbreviation", {"-vers"}, R::Bad, {}, "flag provided but not defined: -vers"},
        ParseCase{"NamesAreCaseSensitive", {"-C", "n"}, R::Bad, {}, "flag provided but not defined: -C"},
        ParseCase{"MissingValue", {"-c", "n", "-u"}, R::Bad, {}, "flag needs an argument: -u"},
        ParseCase{"MissingValueDoubleDash", {"--ll"}, R::Bad, {}, "flag needs an argument: -ll"},
        ParseCase{"BadBool", {"-version=yes"}, R::Bad, {}, "invalid boolean value \"yes\" for -version: parse error"},
        ParseCase{"EmptyBool", {"-version="}, R::Bad, {}, "invalid boolean value \"\" for -version: parse error"},
        ParseCase{"BadBoolQuoted", {"-version=a\"b\n"}, R::Bad, {},
                  "invalid boolean value \"a\\\"b\\n\" for -version: parse error"},
        ParseCase{"ThreeDashes", {"---x"}, R::Bad, {}, "bad flag syntax: ---x"},
        ParseCase{"DashEquals", {"-=x"}, R::Bad, {}, "bad flag syntax: -=x"},
        ParseCase{"DoubleDashEquals", {"--=x"}, R::Bad, {}, "bad flag syntax: --=x"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

}  // namespace
}  // namespace utils
