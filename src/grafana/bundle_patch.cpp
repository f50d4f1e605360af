#include "src/grafana/bundle_patch.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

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
// keeps one string there and stays valid script. A JSON string is one; bytes that are not
// UTF-8 become U+FFFD.
std::string ScriptString(std::string_view text) {
  std::string out =
      nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Line ends inside a literal for script engines before ES2019; JSON leaves them as they are.
  for (const auto& [raw, escaped] : {std::pair{"\u2028", "\\u2028"}, std::pair{"\u2029", "\\u2029"}}) {
    for (size_t at = out.find(raw); at != std::string::npos; at = out.find(raw, at)) out.replace(at, 3, escaped);
  }
  return out;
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

namespace {

// A piece of the new text: a stretch [At, At + View.size()) of the old one, or a replacement.
struct TPiece {
  std::string_view View;
  bool Old = true;
  size_t At = 0;
};

// Up to n bytes of the pieces before piece k, and from piece k on.
std::string Before(const std::vector<TPiece>& pieces, size_t k, size_t n) {
  std::string out;
  for (size_t i = k; i-- > 0 && out.size() < n;) {
    const std::string_view v = pieces[i].View;
    const size_t take = std::min(n - out.size(), v.size());
    out.insert(0, v.substr(v.size() - take));
  }
  return out;
}
std::string From(const std::vector<TPiece>& pieces, size_t k, size_t n) {
  std::string out;
  for (size_t i = k; i < pieces.size() && out.size() < n; ++i) out.append(pieces[i].View.substr(0, n - out.size()));
  return out;
}

// Whether lead occurs in window across [from, to) (a replacement), or across the point from
// when from == to (where two stretches of the old text now meet).
bool LeadAcross(std::string_view window, std::string_view lead, size_t from, size_t to) {
  for (size_t x = utils::Find(window, lead); x != std::string_view::npos; x = utils::Find(window, lead, x + 1)) {
    const size_t end = x + lead.size();
    if (from == to ? (x < from && end > from) : (x < to && end > from)) return true;
  }
  return false;
}

// The edits' patterns read at most one character past a match ("},?" looks at the next one;
// [^"]* stops at a quote inside the match). So a match found in the old text that ends two
// characters before a seam is the match in the new text too. A failed attempt may have read
// anywhere, and a lead may form across a seam or inside a replacement: there the edits are
// applied one after the other on a copy instead.
// markers: the edits' distinct markers; places: where each stands in text.
bool PiecesOf(const std::vector<TBundleEdit>& edits, std::string_view text, const std::vector<std::string_view>& markers,
              const std::vector<std::vector<size_t>>& places, TPatchedBundle& out) {
  size_t longest = 0;
  for (const TBundleEdit& e : edits) longest = std::max(longest, e.Lead.size());
  std::vector<TPiece> pieces = {{text, true, 0}};
  for (size_t i = 0; i < edits.size(); ++i) {
    const TBundleEdit& e = edits[i];
    // Leads that seams or replacements would make.
    for (size_t k = 0; k < pieces.size(); ++k) {
      const bool seam = k > 0 && pieces[k].Old && pieces[k - 1].Old &&
                        pieces[k - 1].At + pieces[k - 1].View.size() != pieces[k].At;
      if (!seam && pieces[k].Old) continue;
      const std::string before = Before(pieces, k, longest - 1);
      const size_t width = pieces[k].Old ? 0 : pieces[k].View.size();
      const std::string window = before + From(pieces, k, width + longest - 1);
      if (LeadAcross(window, e.Lead, before.size(), before.size() + width)) return false;
    }
    const std::vector<size_t>& at =
        places[std::find(markers.begin(), markers.end(), e.Marker) - markers.begin()];
    const size_t offset = e.Lead.find(e.Marker);
    std::vector<TPiece> next;
    bool matched = false;
    size_t marker = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
      const TPiece piece = pieces[k];
      if (!piece.Old) {
        next.push_back(piece);
        continue;
      }
      const size_t end = piece.At + piece.View.size();
      const bool last = k + 1 == pieces.size() && end == text.size();
      size_t kept = piece.At;  // the old text from here on is not yet in next
      for (; marker < at.size() && at[marker] < end; ++marker) {
        if (at[marker] < offset) continue;
        const size_t lead = at[marker] - offset;
        if (lead < kept || lead + e.Lead.size() > end || text.compare(lead, e.Lead.size(), e.Lead) != 0) continue;
        re2::StringPiece match;
        const bool found = e.Re->Match(text, lead, text.size(), RE2::ANCHOR_START, &match, 1) && !match.empty();
        const size_t stop = found ? lead + match.size() : 0;
        if (!last && (!found || stop + 1 >= end)) return false;
        if (!found) continue;
        if (lead > kept) next.push_back({text.substr(kept, lead - kept), true, kept});
        if (!e.Replacement.empty()) next.push_back({e.Replacement, false, 0});
        kept = stop;
        matched = true;
      }
      if (end > kept) next.push_back({text.substr(kept, end - kept), true, kept});
    }
    if (matched) out.Matched.push_back(i);
    pieces = std::move(next);
  }
  for (const TPiece& piece : pieces) out.Pieces.push_back(piece.View);
  return true;
}

}  // namespace

void PatchBundlePieces(const std::vector<TBundleEdit>& edits, std::string_view text, TPatchedBundle& out) {
  out = TPatchedBundle{};
  // One pass over the text finds every marker; most bundles hold none.
  const std::vector<std::string_view> markers = Markers(edits);
  std::vector<std::vector<size_t>> places(markers.size());
  bool any = false;
  utils::FindEach(text, markers, [&](size_t k, size_t at) {
    places[k].push_back(at);
    return any = true;
  });
  if (!any) {
    out.Pieces = {text};
    return;
  }
  if (PiecesOf(edits, text, markers, places, out)) return;
  out = TPatchedBundle{};
  out.Copy = std::string(text);
  out.Matched = PatchBundle(edits, out.Copy);
  out.Pieces = {out.Copy};
}

}  // namespace grafana
