#pragma once
// Errors are values: none, or the text that says what went wrong.
#include <optional>
#include <string>
#include <string_view>

using Error = std::optional<std::string>;

// "OP PATH: system text" for a failed system call, the text untranslated whatever the locale.
std::string SysError(std::string_view op, const std::string& path, int err);
