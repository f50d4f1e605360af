#pragma once
// The loading text of the start page that the browser shows while the interface loads.
#include <string>
#include <string_view>

namespace grafana {

// Replaces every "Loading Grafana" in text by loading, plain text written as HTML; returns the
// number replaced.
int ReplaceLoadingText(std::string& text, std::string_view loading);

}  // namespace grafana
