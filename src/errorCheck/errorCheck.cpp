#include "src/errorCheck/errorCheck.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "logging/logger.h"

namespace {
// The clean-up list of the run, filled by sections, run only at the normal end.
std::vector<std::function<void()>>& Cleanups() {
  static std::vector<std::function<void()>> list;
  return list;
}
}  // namespace

void ErrorCheck(const Error& err, const std::string& message, int code) {
  if (!err) return;
  tlog::Alert(TlogAlert{err, "error", message});
  std::fflush(stdout);
  std::_Exit(code);
}

void RegisterCleanup(std::function<void()> cleanup) { Cleanups().push_back(std::move(cleanup)); }

void RunCleanups() {
  auto& list = Cleanups();
  while (!list.empty()) {
    auto cleanup = std::move(list.back());
    list.pop_back();
    cleanup();
  }
}
