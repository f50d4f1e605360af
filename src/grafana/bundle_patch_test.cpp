#include "src/grafana/bundle_patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace grafana {
namespace {

using grafana::BundleEdits;
using grafana::PatchBundle;

const std::string kDocs =
    R"({target:"_blank",id:"documentation",text:(0,s.t)("nav.help/documentation","Documentation"),icon:"document-info",url:"https://grafana.com/docs/grafana/latest/?utm_source=grafana_footer"})";
const std::string kSupport =
    R"({target:"_blank",id:"support",text:(0,s.t)("nav.help/support","Support"),icon:"question-circle",url:"https://grafana.com/products/enterprise/?utm_source=grafana_footer"})";
const std::string kCommunity =
    R"({target:"_blank",id:"community",text:(0,s.t)("nav.help/community","Community"),icon:"comments-alt",url:"https://community.grafana.com/?utm_source=grafana_footer"})";
const std::string kLicense = R"({target:"_blank",id:"license",text:`${m.edition}${g}`,url:c.licenseUrl})";
const std::string kVersion =
    R"({target:"_blank",id:"version",text:`v${m.version} (${m.commit})`,url:y?"https://github.com/grafana/grafana/blob/main/CHANGELOG.md":void 0})";
const std::string kUpdate =
    R"({target:"_blank",id:"updateVersion",text:"New version available!",icon:"download-alt",url:"https://grafana.com/grafana/download?utm_source=grafana_footer"})";

// Every match of an edit begins with its lead, so searching for the lead first finds them all.
TEST(BundleEdits, CompileAndEveryMatchBeginsWithTheLead) {
  const auto edits = BundleEdits("Welcome");
  ASSERT_EQ(edits.size(), 8u);
  for (const auto& e : edits) {
    ASSERT_TRUE(e.Re->ok()) << e.TraceId << e.TraceSuffix << ": " << e.Re->error();
    ASSERT_FALSE(e.Lead.empty());
    EXPECT_NE(e.Lead.find(e.Marker), std::string::npos) << e.TraceId << e.TraceSuffix;
    std::string min, max;
    ASSERT_TRUE(e.Re->PossibleMatchRange(&min, &max, 400)) << e.TraceId << e.TraceSuffix;
    EXPECT_TRUE(min.starts_with(e.Lead)) << e.TraceId << e.TraceSuffix << " min " << min;
    EXPECT_TRUE(max.starts_with(e.Lead)) << e.TraceId << e.TraceSuffix << " max " << max;
  }
  EXPECT_EQ(edits[0].TraceId, "matched AppTitle");
  EXPECT_EQ(edits[1].TraceId, "matched Welcome");
  for (size_t i = 2; i < 8; ++i) {
    EXPECT_EQ(edits[i].TraceId, "matched footer");
    EXPECT_EQ(edits[i].TraceSuffix, std::to_string(i - 2));
  }
}

TEST(PatchBundle, RemovesEveryFooterEntryWithItsComma) {
  const auto edits = BundleEdits("W");
  std::string text = "a=()=>[" + kDocs + "," + kSupport + "," + kCommunity + "];b=()=>{const t=[];t.push(" + kLicense +
                     ");t.push(" + kVersion + ");x&&t.push(" + kUpdate + ");return t}";
  EXPECT_EQ(PatchBundle(edits, text), (std::vector<size_t>{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(text, "a=()=>[];b=()=>{const t=[];t.push();t.push();x&&t.push();return t}");
}

TEST(PatchBundle, TitleAndWelcomeEverywhere) {
  const auto edits = BundleEdits("Добро пожаловать $1 & $&");
  std::string text = R"(e.AppTitle="Grafana",f.AppTitle="Grafana";t("Welcome to Grafana");s="Welcome to Grafana!")";
  EXPECT_EQ(PatchBundle(edits, text), (std::vector<size_t>{0, 1}));
  EXPECT_EQ(text, R"(e.AppTitle="Quellon",f.AppTitle="Quellon";t("Добро пожаловать $1 & $&");s="Welcome to Grafana!")");
}

struct WelcomeCase {
  const char* Name;
  std::string Welcome;  // plain text, as the catalogue holds it
  std::string Literal;  // the script literal it becomes
};

class WelcomeLiteral : public ::testing::TestWithParam<WelcomeCase> {};

// Whatever the catalogue holds, the welcome text stays one string literal of the script.
TEST_P(WelcomeLiteral, EscapedForTheScript) {
  std::string text = R"(t("Welcome to Grafana");)";
  EXPECT_EQ(PatchBundle(BundleEdits(GetParam().Welcome), text), std::vector<size_t>{1});
  EXPECT_EQ(text, "t(" + GetParam().Literal + ");");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WelcomeLiteral,
    ::testing::Values(WelcomeCase{"Quotes", R"(Добро пожаловать в "Тави" и 'Tavi')", R"("Добро пожаловать в \"Тави\" и 'Tavi'")"},
                      WelcomeCase{"Backslashes", R"(C:\tavi \0 \u0041\)", R"("C:\\tavi \\0 \\u0041\\")"},
                      WelcomeCase{"LineEnds", "a\nb\r\tc\u2028d\u2029e", R"("a\nb\r\tc\u2028d\u2029e")"},
                      WelcomeCase{"ControlCharacters", std::string("a\x01" "b\0c", 5), R"("a\u0001b\u0000c")"},
                      WelcomeCase{"NotUtf8", "a\xff\xc3" "b", "\"a\uFFFD\uFFFDb\""},
                      WelcomeCase{"ScriptLikeText", R"(");alert(1);(")", R"("\");alert(1);(\"")"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Texts that resemble the targets but are not them stay as they are.
TEST(PatchBundle, NearMissesAreLeftAlone) {
  const auto edits = BundleEdits("W");
  const std::vector<std::string> texts = {
      "",
      R"(AppTitle='Grafana';AppTitle="Grafana Enterprise")",
      R"(Welcome to Grafana)",
      R"({target:"_blank",id:"documentation",text:(0,s.t)("nav.help/documentation","Documentation"),icon:"document-info",url:u})",
      R"({target:"_self",id:"support",text:(0,s.t)("nav.help/support","Support"),icon:"question-circle",url:"x"})",
      R"({target:"_blank",id:"license",text:`${m.edition}`,url:c.licenseUrl})",
      std::string(100000, '{') + "target:\"_blank\",id:\"",
  };
  for (const std::string& original : texts) {
    std::string text = original;
    EXPECT_TRUE(PatchBundle(edits, text).empty()) << original.substr(0, 80);
    EXPECT_EQ(text, original);
  }
}

// A bundle that holds none of the markers would not have been changed by any edit.
TEST(Markers, EveryTargetHoldsOneAndPlainCodeNone) {
  const auto edits = BundleEdits("W");
  const auto markers = grafana::Markers(edits);
  EXPECT_EQ(markers.size(), 3u);
  auto holdsGate = [&](const std::string& text) {
    return std::any_of(markers.begin(), markers.end(), [&](std::string_view g) { return text.find(g) != std::string::npos; });
  };
  for (const std::string& target : {kDocs, kSupport, kCommunity, kLicense, kVersion, kUpdate,
                                    std::string(R"(a.AppTitle="Grafana")"), std::string(R"(x("Welcome to Grafana"))")}) {
    EXPECT_TRUE(holdsGate(target)) << target;
  }
  for (const std::string plain : {"", "function(e){return e.title}", R"({target:"_blank",rel:"noopener"})",
                                  R"(AppTitle="Grafana Labs";title:"Grafana")"}) {
    EXPECT_FALSE(holdsGate(plain)) << plain;
  }
}

// A welcome text that reads like a footer entry stays text inside its literal: no later edit
// takes it for code.
TEST(PatchBundle, WelcomeTextNeverBecomesCode) {
  const auto edits = BundleEdits("x" + kSupport + ",y");
  std::string text = R"(t="Welcome to Grafana")";
  EXPECT_EQ(PatchBundle(edits, text), std::vector<size_t>{1});
  std::string escaped = kSupport;
  for (size_t at = escaped.find('"'); at != std::string::npos; at = escaped.find('"', at + 2)) escaped.insert(at, 1, '\\');
  EXPECT_EQ(text, "t=\"x" + escaped + ",y\"");
}

// A second pass over a patched bundle finds nothing, so the file is not written again.
TEST(PatchBundle, SecondPassFindsNothing) {
  const auto edits = BundleEdits("Welcome to the Monitoring System Tavi");
  std::string text = "AppTitle=\"Grafana\";\"Welcome to Grafana\";[" + kDocs + "," + kUpdate + "]";
  EXPECT_EQ(PatchBundle(edits, text), (std::vector<size_t>{0, 1, 2, 7}));
  const std::string once = text;
  EXPECT_TRUE(PatchBundle(edits, text).empty());
  EXPECT_EQ(text, once);
}

std::string Joined(const TPatchedBundle& patched) {
  std::string out;
  for (std::string_view piece : patched.Pieces) out.append(piece);
  return out;
}

// The pieces are PatchBundle's result whatever the text: footer entries side by side, texts
// that only begin like a target, replacements that read like one, targets cut by the text's
// end. Where edits could touch each other, the copy is made; the footer list as Grafana ships
// it, the title and the welcome text are written from pieces of the text itself.
TEST(PatchBundlePieces, GivesWhatPatchBundleGives) {
  const std::vector<std::string> parts = {
      kDocs, kSupport, kCommunity, kLicense, kVersion, kUpdate, ",", "[", "]", "\"", "x", "};", "\n",
      R"(AppTitle="Grafana")", R"("Welcome to Grafana")", R"(AppTitle="Grafana Cloud")",
      kDocs.substr(0, 60), kVersion.substr(0, kVersion.size() - 8), R"({target:"_blank",id:")",
      R"({target:"_blank",id:"support",text:(0,s.t)("nav.help/support","Support"),icon:"question-circle",url:")",
      "AppTitle=\"", "Grafana\"", R"("Welcome to )",
      kSupport.substr(std::string(R"({target:"_blank",id:")").size()) + ",",
      kUpdate.substr(std::string(R"({target:"_blank",id:")").size())};
  const std::vector<std::string> welcomes = {"Welcome", kSupport, R"(AppTitle="Grafana")", "Welcome to Grafana"};
  std::vector<std::vector<TBundleEdit>> editSets;
  for (const std::string& welcome : welcomes) editSets.push_back(BundleEdits(welcome));
  std::mt19937 random(1860);
  int copied = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, 12)(random);
    for (int i = 0; i < count; ++i) text += parts[std::uniform_int_distribution<size_t>(0, parts.size() - 1)(random)];
    const auto& edits = editSets[round % editSets.size()];
    std::string sequential = text;
    const std::vector<size_t> matched = PatchBundle(edits, sequential);
    TPatchedBundle patched;
    PatchBundlePieces(edits, text, patched);
    ASSERT_EQ(Joined(patched), sequential) << text;
    ASSERT_EQ(patched.Matched, matched) << text;
    copied += !patched.Copy.empty();
  }
  EXPECT_GT(copied, 0);
  EXPECT_LT(copied, 20000);

  const auto edits = BundleEdits("Welcome to the Monitoring System Tavi");
  const std::string shipped = "e.AppTitle=\"Grafana\";h1:\"Welcome to Grafana\";a=()=>[" + kDocs + "," + kSupport + "," +
                              kCommunity + "];b=()=>{const t=[];t.push(" + kLicense + ");t.push(" + kVersion +
                              ");x&&t.push(" + kUpdate + ");return t};";
  TPatchedBundle patched;
  PatchBundlePieces(edits, shipped, patched);
  EXPECT_TRUE(patched.Copy.empty());
  EXPECT_EQ(patched.Matched, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Joined(patched), "e.AppTitle=\"Quellon\";h1:\"Welcome to the Monitoring System Tavi\";a=()=>[];"
                             "b=()=>{const t=[];t.push();t.push();x&&t.push();return t};");
  for (std::string_view piece : patched.Pieces) {
    const bool inText = piece.data() >= shipped.data() && piece.data() + piece.size() <= shipped.data() + shipped.size();
    const bool inEdits = std::any_of(edits.begin(), edits.end(), [&](const TBundleEdit& e) {
      return piece.data() >= e.Replacement.data() && piece.data() + piece.size() <= e.Replacement.data() + e.Replacement.size();
    });
    EXPECT_TRUE(inText || inEdits) << piece;
  }
  PatchBundlePieces(edits, "no targets here", patched);
  EXPECT_TRUE(patched.Matched.empty());
}

}  // namespace
}  // namespace grafana
