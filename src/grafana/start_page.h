#pragma once
// The loading text of the start page that the browser shows while the interface loads.
#include <string>
#include <string_view>

namespace gfweb {

// Replaces every "Loading Grafana" in text by loading, verbatim; returns the number replaced.
int PatchStartPage(std::string& text, std::string_view loading);

}  // namespace gfweb
