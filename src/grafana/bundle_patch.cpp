#include "src/grafana/bundle_patch.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "src/grafana/literal_anchor.h"

namespace gfweb {
namespace {

// Each footer entry as it stands in the bundle's link list, with the comma after it.
// The link's web address may be any double-quoted text: Grafana changes them between releases.
constexpr std::string_view kAddress = R"re([^"]*)re";

// Every footer lead begins with this.
constexpr std::string_view kFooterGate = R"re({target:"_blank",id:")re";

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

TBundleEdit Edit(std::string traceId, std::string suffix, const std::string& regex, std::string lead,
                 std::string_view gate, std::string replacement) {
  return {std::move(traceId), std::move(suffix), std::make_unique<RE2>(regex, RE2::Quiet), std::move(lead),
          std::string(gate), std::move(replacement)};
}

bool Contains(std::string_view text, std::string_view part) {
  return memmem(text.data(), text.size(), part.data(), part.size()) != nullptr;
}

}  // namespace

std::vector<TBundleEdit> BundleEdits(std::string_view welcome) {
  std::vector<TBundleEdit> edits;
  edits.push_back(Edit("matched AppTitle", "", R"re(AppTitle="Grafana")re", R"re(AppTitle="Grafana")re",
                       R"re(AppTitle="Grafana")re",
                       R"re(AppTitle="Quellon")re"));
  edits.push_back(Edit("matched Welcome", "", R"re("Welcome to Grafana")re",
                       R"re("Welcome to Grafana")re", R"re("Welcome to Grafana")re",
                       "\"" + std::string(welcome) + "\""));
  const std::vector<TFooter> footers = Footers();
  for (size_t i = 0; i < footers.size(); ++i) {
    edits.push_back(Edit("matched footer", std::to_string(i), footers[i].Regex, footers[i].Lead, kFooterGate, ""));
  }
  return edits;
}

std::vector<std::string_view> Gates(const std::vector<TBundleEdit>& edits) {
  std::vector<std::string_view> gates;
  for (const TBundleEdit& e : edits) {
    if (std::find(gates.begin(), gates.end(), e.Gate) == gates.end()) gates.push_back(e.Gate);
  }
  return gates;
}

std::vector<size_t> PatchBundle(const std::vector<TBundleEdit>& edits, std::string& text) {
  std::vector<size_t> matched;
  // Whether each gate occurs in the text as it stands; forgotten whenever the text changes,
  // since a replacement may bring in what a later edit looks for.
  std::vector<std::pair<std::string_view, bool>> gates;
  for (size_t i = 0; i < edits.size(); ++i) {
    const TBundleEdit& e = edits[i];
    auto known = std::find_if(gates.begin(), gates.end(), [&](const auto& g) { return g.first == e.Gate; });
    if (known == gates.end()) known = gates.insert(gates.end(), {e.Gate, Contains(text, e.Gate)});
    if (!known->second) continue;
    if (ReplaceEveryMatch({*e.Re, e.Lead}, text, e.Replacement) > 0) {
      matched.push_back(i);
      gates.clear();
    }
  }
  return matched;
}

}  // namespace gfweb
