#pragma once
// The one place where a failed step ends the process, and the clean-ups of the normal end.
#include <functional>
#include <string>

#include "utils/error.h"

// When err is set: log message with err at level "error" and exit with code.
void ErrorCheck(const Error& err, const std::string& message, int code);

// Registers a clean-up for the normal end; they run last registered first.
void RegisterCleanup(std::function<void()> cleanup);
void RunCleanups();
