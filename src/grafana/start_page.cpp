#include "src/grafana/start_page.h"

#include <re2/re2.h>

#include "src/grafana/literal_anchor.h"
#include "utils/escape.h"

namespace grafana {

// The loading text stands in the page's markup: no character of it may open a tag or an entity.
int ReplaceLoadingText(std::string& text, std::string_view loading) {
  const RE2 re("Loading Grafana");
  return ReplaceEveryMatch({re, "Loading Grafana"}, text, utils::HtmlEscape(loading));
}

}  // namespace grafana
