#pragma once
// Translating the detailed dashboard's descriptions, titles and legend formats, line by line.
#include <functional>
#include <string>

#include "platform/error.h"

namespace grafana {

inline constexpr char kDashboardDomain[] = "node-exporter-full";

// Looks one dashboard text up; returns the text itself when there is no translation.
using TLookup = std::function<std::string(const std::string&)>;

// Each line that mentions description, title or legendFormat and ends in a string member gets that
// string's text replaced by its lookup, inserted verbatim. The lines come back joined with "\n".
// It fails only when a pattern cannot be used.
platform::TResult<std::string> TranslateDashboardText(const std::string& text, const TLookup& lookup);

}  // namespace grafana
