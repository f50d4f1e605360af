#pragma once
// Slash-separated path texts, worked on as text: nothing is looked up on disk.
#include <string>

namespace utils {

// No "//", ".", or resolvable "..", no trailing "/"; "" is ".".
std::string CleanPath(const std::string& path);
// Everything before the last "/", cleaned: "/etc/grafana/provisioning" -> "/etc/grafana",
// "/etc/grafana/provisioning/" -> "/etc/grafana/provisioning", "a" -> ".".
std::string ParentDir(const std::string& path);
// The text after the last "/": "/etc/hosts" -> "hosts".
std::string BaseName(const std::string& path);

// Whether clean path lies strictly below clean dir: "/a/b" is below "/a" and "/", not below
// "/a/b" or "/a/b0".
bool IsBelow(const std::string& path, const std::string& dir);

}  // namespace utils
