#include "src/grafana/start_page.h"

#include <re2/re2.h>

#include "src/grafana/literal_anchor.h"

namespace grafana {

namespace {

// The loading text stands in the page's markup: no character of it may open a tag or an entity.
std::string HtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

int ReplaceLoadingText(std::string& text, std::string_view loading) {
  const RE2 re("Loading Grafana");
  return ReplaceEveryMatch({re, "Loading Grafana"}, text, HtmlText(loading));
}

}  // namespace grafana
