#pragma once
// The edits that brand Grafana's minified script bundles: the application title, the
// welcome text, and the links of the page footer.
#include <re2/re2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace grafana {

struct TBundleEdit {
  std::string TraceId;      // message id of the trace line logged when the edit matches
  std::string TraceSuffix;  // appended untranslated: the footer pattern's index
  std::unique_ptr<RE2> Re;
  std::string Lead;         // literal text that every match of Re begins with
  std::string Marker;       // literal text inside Lead that a group of edits shares
  std::string Replacement;  // inserted verbatim
};

// The eight edits in the order they run; welcome is the translated welcome text as plain text,
// which goes into the bundle as a script string literal.
std::vector<TBundleEdit> BundleEdits(std::string_view welcome);

// The distinct markers of the edits: a text that holds none of them is left alone by every
// edit. Most bundles hold none, and one search per marker settles them.
std::vector<std::string_view> Markers(const std::vector<TBundleEdit>& edits);

// Applies the edits in order, each to the text the previous one left; returns the
// positions in edits of those that matched (empty: the text is unchanged).
std::vector<size_t> PatchBundle(const std::vector<TBundleEdit>& edits, std::string& text);

// What PatchBundle makes of a text, without copying it: the new text as pieces of the old one
// and of the edits' replacements, for a gathered write straight from a mapped file.
struct TPatchedBundle {
  std::vector<size_t> Matched;           // as PatchBundle returns them
  std::vector<std::string_view> Pieces;  // the new text, one piece after the other
  std::string Copy;  // set where the edits could touch each other: PatchBundle's own result
};

// Fills out (which must not move while Pieces are used) for text, which with edits must
// outlive it. The result is PatchBundle's, piece for piece.
void PatchBundlePieces(const std::vector<TBundleEdit>& edits, std::string_view text, TPatchedBundle& out);

}  // namespace grafana
