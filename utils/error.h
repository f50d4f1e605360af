#pragma once
// Errors are values: none, or the text that says what went wrong.
#include <optional>
#include <string>

using Error = std::optional<std::string>;
