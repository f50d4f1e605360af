#pragma once
// systemd's reading of an EnvironmentFile= and of the variables on a start line, which differ
// from the shell's: "#" after a value is no comment, "export" lines are ignored, quotes and
// backslashes have rules of their own, and "$ARGS" splits the value again at exec time.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The assignments of an environment file as systemd 252 reads them, in the file's order (a
// later one of a name wins). Lines that are not NAME=VALUE with a valid name are left out, as
// systemd ignores them.
std::vector<std::pair<std::string, std::string>> ReadEnvironmentFile(std::string_view text);

// The words "$NAME" stands for on a start line, NAME's value being value: split at blanks,
// quotes grouping and removed, a backslash taking the next character as it is.
std::vector<std::string> SplitAsWords(std::string_view value);

// Whether name is a valid environment variable name: a letter or "_", then letters, digits, "_".
bool IsVariableName(std::string_view name);

}  // namespace platform
