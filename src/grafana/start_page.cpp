#include "src/grafana/start_page.h"

#include <re2/re2.h>

#include "src/grafana/literal_anchor.h"

namespace grafana {

int ReplaceLoadingText(std::string& text, std::string_view loading) {
  const RE2 re("Loading Grafana");
  return ReplaceEveryMatch({re, "Loading Grafana"}, text, loading);
}

}  // namespace grafana
