#pragma once
// grafana.ini read as Grafana's own ini reader reads it, for the few values the tool asks.
#include <optional>
#include <string>
#include <string_view>

namespace grafana {

// The value of key in [section] of an ini text, or nothing when the key is not there. As
// Grafana reads it: a key ends at "=" or ":"; lines starting with ";" or "#" are comments; a value starting with """ or
// a backquote runs to the last such quote; any other value ends at its first ";" or "#" (an
// inline comment), is trimmed, and loses one pair of surrounding single or double quotes; the
// last of repeated keys wins.
std::optional<std::string> IniValue(std::string_view text, std::string_view section, std::string_view key);

}  // namespace grafana
