#include "src/grafana/bundle_patch.h"

#include <algorithm>
#include <utility>

#include "src/grafana/literal_anchor.h"
#include "utils/catalog.h"
#include "utils/text.h"

namespace grafana {
namespace {

// Each footer entry as it stands in the bundle's link list, with the comma after it.
// The link's web address may be any double-quoted text: Grafana changes them between releases.
constexpr std::string_view kAddress = R"re([^"]*)re";

// Every footer lead holds this.
constexpr std::string_view kFooterMarker = R"re({target:"_blank",id:")re";

struct TFooter {
  std::string Regex;
  std::string Lead;
};

std::vector<TFooter> Footers() {
  const std::string addr(kAddress);
  return {
      {R"re({target:"_blank",id:"documentation",text:\(0,s.t\)\("nav.help/documentation","Documentation"\),icon:"document-info",url:")re" +
           addr + R"re("},?)re",
       R"re({target:"_blank",id:"documentation",text:(0,s)re"},
      {R"re({target:"_blank",id:"support",text:\(0,s.t\)\("nav.help/support","Support"\),icon:"question-circle",url:")re" + addr +
           R"re("},?)re",
       R"re({target:"_blank",id:"support",text:(0,s)re"},
      {R"re({target:"_blank",id:"community",text:\(0,s.t\)\("nav.help/community","Community"\),icon:"comments-alt",url:")re" +
           addr + R"re("},?)re",
       R"re({target:"_blank",id:"community",text:(0,s)re"},
      {R"re({target:"_blank",id:"license",text:`\${m.edition}\${g}`,url:c.licenseUrl},?)re",
       R"re({target:"_blank",id:"license",text:`${m)re"},
      {R"re({target:"_blank",id:"version",text:`v\${m.version} \(\${m.commit}\)`,url:y\?")re" + addr + R"re(":void 0},?)re",
       R"re({target:"_blank",id:"version",text:`v${m)re"},
      {R"re({target:"_blank",id:"updateVersion",text:"New version available!",icon:"download-alt",url:")re" + addr +
           R"re("},?)re",
       R"re({target:"_blank",id:"updateVersion",text:"New version available!",icon:"download-alt",url:")re"},
  };
}

// The welcome text as a double-quoted script literal: whatever the catalogue holds, the bundle
// keeps one string there and stays valid script.
std::string ScriptString(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (c < 0x20) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else if (text.substr(i, 3) == "\u2028" || text.substr(i, 3) == "\u2029") {
      // Line ends inside a literal for script engines before ES2019.
      out += text.substr(i, 3) == "\u2028" ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

TBundleEdit Edit(std::string traceId, std::string suffix, const std::string& regex, std::string lead,
                 std::string_view marker, std::string replacement) {
  return {std::move(traceId), std::move(suffix), std::make_unique<RE2>(regex, RE2::Quiet), std::move(lead),
          std::string(marker), std::move(replacement)};
}


}  // namespace

std::vector<TBundleEdit> BundleEdits(std::string_view welcome) {
  std::vector<TBundleEdit> edits;
  edits.push_back(Edit(N_("matched AppTitle"), "", R"re(AppTitle="Grafana")re", R"re(AppTitle="Grafana")re",
                       R"re(AppTitle="Grafana")re",
                       R"re(AppTitle="Quellon")re"));
  edits.push_back(Edit(N_("matched Welcome"), "", R"re("Welcome to Grafana")re", R"re("Welcome to Grafana")re",
                       R"re("Welcome to Grafana")re", ScriptString(welcome)));
  const std::vector<TFooter> footers = Footers();
  for (size_t i = 0; i < footers.size(); ++i) {
    // TRANSLATORS: the footer link's index, 0 to 5, follows directly.
    edits.push_back(Edit(N_("matched footer"), std::to_string(i), footers[i].Regex, footers[i].Lead, kFooterMarker, ""));
  }
  return edits;
}

std::vector<std::string_view> Markers(const std::vector<TBundleEdit>& edits) {
  std::vector<std::string_view> markers;
  for (const TBundleEdit& e : edits) {
    if (std::find(markers.begin(), markers.end(), e.Marker) == markers.end()) markers.push_back(e.Marker);
  }
  return markers;
}

std::vector<size_t> PatchBundle(const std::vector<TBundleEdit>& edits, std::string& text) {
  std::vector<size_t> matched;
  // Whether each marker occurs in the text as it stands; forgotten whenever the text changes,
  // since a replacement may bring in what a later edit looks for.
  std::vector<std::pair<std::string_view, bool>> markers;
  for (size_t i = 0; i < edits.size(); ++i) {
    const TBundleEdit& e = edits[i];
    auto known = std::find_if(markers.begin(), markers.end(), [&](const auto& g) { return g.first == e.Marker; });
    if (known == markers.end()) known = markers.insert(markers.end(), {e.Marker, utils::Contains(text, e.Marker)});
    if (!known->second) continue;
    if (ReplaceEveryMatch({*e.Re, e.Lead}, text, e.Replacement) > 0) {
      matched.push_back(i);
      markers.clear();
    }
  }
  return matched;
}

}  // namespace grafana
