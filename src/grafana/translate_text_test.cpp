#include "src/grafana/translate_text.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace grafana {
namespace {

struct LineCase {
  const char* Name;
  const char* In;
  const char* Out;
};

// Plain text on both sides, as the catalogue holds it: the file's escapes are not part of it.
const std::map<std::string, std::string> kCatalogue = {
    {"CPU busy", "Загрузка ЦП"},
    {"Costs $1 and $&", "Стоит $1 и $& \\1"},
    {"Dynamic is \"-1\"", "Динамический \"-1\""},
    {"10", "десять"},
    {"subtitle text", "подзаголовок"},
    {"node_load1", "never asked"},
    {"Load \"CPU\"", "Загрузка \"ЦП\" C:\\ </script>\n\tвторая строка \x01"},
    {"café", "кафе"},
    {"Same", "Same"},
    {"Bytes", "\xff\xfe байты"},
};

std::string Lookup(const std::string& text) {
  auto it = kCatalogue.find(text);
  return it == kCatalogue.end() ? text : it->second;
}

class TranslateLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(TranslateLineTest, Line) {
  EXPECT_EQ(TranslateDashboardText(GetParam().In, Lookup).value_or("<failed>"), GetParam().Out);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TranslateLineTest,
    ::testing::Values(
        LineCase{"Title", R"x(      "title": "CPU busy",)x", R"x(      "title": "Загрузка ЦП",)x"},
        LineCase{"DollarsVerbatim", R"x(  "description": "Costs $1 and $&",)x",
                 R"x(  "description": "Стоит $1 и $& \\1",)x"},
        LineCase{"NoEntryUnchanged", R"x(    "legendFormat": "{{device}} - Read",)x",
                 R"x(    "legendFormat": "{{device}} - Read",)x"},
        LineCase{"EscapedQuotesNoEntryUnchanged", R"x(  "legendFormat": "MaxConn (Dynamic is \"-2\")",)x",
                 R"x(  "legendFormat": "MaxConn (Dynamic is \"-2\")",)x"},
        LineCase{"EscapedQuotesTranslatedWhole", R"x(  "legendFormat": "Dynamic is \"-1\"",)x",
                 R"x(  "legendFormat": "Динамический \"-1\"",)x"},
        LineCase{"EmptyText", R"x(  "description": "",)x", R"x(  "description": "",)x"},
        LineCase{"LastMemberWithoutComma", R"x(  "title": "CPU busy")x", R"x(  "title": "CPU busy")x"},
        LineCase{"NumberValue", R"x(  "titleSize": 10,)x", R"x(  "titleSize": 10,)x"},
        LineCase{"WordInsideAnotherValue", R"x(  "name": "subtitle text",)x", R"x(  "name": "подзаголовок",)x"},
        LineCase{"NotSelected", R"x(  "expr": "node_load1",)x", R"x(  "expr": "node_load1",)x"},
        LineCase{"CaseSensitive", R"x(  "Title": "CPU busy",)x", R"x(  "Title": "CPU busy",)x"},
        // Quotes, backslashes, line ends and control characters of a translation come out escaped,
        // so the line stays one valid JSON member.
        LineCase{"TranslationEscaped", R"x(  "title": "Load \"CPU\"",)x",
                 R"x(  "title": "Загрузка \"ЦП\" C:\\ </script>\n\tвторая строка \u0001",)x"},
        LineCase{"UnicodeEscapeDecodedForLookup", R"x(  "title": "caf\u00e9",)x", R"x(  "title": "кафе",)x"},
        LineCase{"SameTextKeepsItsEscapes", R"x(  "title": "S\u0061me",)x", R"x(  "title": "S\u0061me",)x"},
        LineCase{"InvalidEscapeUnchanged", R"x(  "title": "CPU\x busy",)x", R"x(  "title": "CPU\x busy",)x"},
        LineCase{"BrokenUtf8InTranslationReplaced", R"x(  "title": "Bytes",)x",
                 "  \"title\": \"\xEF\xBF\xBD\xEF\xBF\xBD байты\","},
        LineCase{"ColonInsideKeyName", R"x(  "title: ": "CPU busy",)x", R"x(  "title: ": "Загрузка ЦП",)x"},
        LineCase{"TitleKeyWithColonText", R"x(  "title": "x: \"10\"",)x", R"x(  "title": "x: \"10\"",)x"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TranslateTextTest, LinesKeepTheirOrderAndTheFinalNewline) {
  EXPECT_EQ(TranslateDashboardText("{\n  \"title\": \"CPU busy\",\n  \"uid\": \"x\"\n}\n", Lookup).value_or("<failed>"),
            "{\n  \"title\": \"Загрузка ЦП\",\n  \"uid\": \"x\"\n}\n");
  EXPECT_EQ(TranslateDashboardText("", Lookup).value_or("<failed>"), "");
}

TEST(TranslateTextTest, OnlySelectedNonEmptyTextsAreLookedUp) {
  std::vector<std::string> asked;
  auto record = [&](const std::string& t) { asked.push_back(t); return t; };
  // Only what it asks is looked at here.
  std::ignore = TranslateDashboardText(
      "  \"title\": \"A\",\n  \"expr\": \"B\",\n  \"description\": \"\",\n  \"legendFormat\": \"C\"\n"
      "  \"description\": \"D \\\"q\\\"\",\n",
      record);
  EXPECT_EQ(asked, (std::vector<std::string>{"A", "D \"q\""}));
}

}  // namespace
}  // namespace grafana
