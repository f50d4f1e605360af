#pragma once
// How a failed step ends the run: it returns a failure, with the exit code that tells the kind
// of step and the message that tells which step, up to the entry, which logs it, removes the
// run's temporaries and exits. Nothing below the entry ends the process.
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "utils/error.h"

// The program's exit statuses; the README's table lists the same.
enum class ExitCode : int {
  Ok = 0,
  StatusWarn = 1,  // -status: something works but is degraded
  BadUsage = 2,    // the command line is rejected
  StatusFail = 3,  // -status: something does not work
  ReadFile = 6,    // a file cannot be read
  CopyFile = 8,    // a file cannot be copied
  WriteFile = 9,   // a file cannot be created or written
  MakeDir = 10,    // a directory cannot be created
  RemoveFile = 11, // a file cannot be removed
  Regex = 15,      // a regular expression cannot be evaluated
  JsonWrite = 18,  // a JSON document cannot be encoded
  JsonRead = 19,   // a JSON document cannot be decoded
  Command = 21,    // an outside command fails
  NoMatch = 22,    // no file matches a file-name pattern
  Locked = 23,     // another run holds the lock
  Interrupted = 130,  // SIGINT
  Terminated = 143,   // SIGTERM
};

struct TFailure {
  ExitCode Code;
  std::string Message;  // translated and composed by the step
  std::string Err;      // the error's own text
  std::vector<std::string> Details = {};  // logged after the message, such as a unit's journal lines
};

// A step's outcome: nothing when it went well, else the failure that ends the run.
using TStatus = std::optional<TFailure>;

// The outcome of a step that produces a value: the value, or the failure that ends the run.
template <typename T>
using TResult = std::expected<T, TFailure>;

// A failure on its way up: it becomes the outcome of the step that returns it, with a value
// or without.
struct TFailed {
  TFailure Failure;
  operator TStatus() && { return std::move(Failure); }
  template <typename T>
  operator TResult<T>() && {
    return std::unexpected(std::move(Failure));
  }
};

inline bool Failed(const TStatus& status) { return status.has_value(); }
template <typename T>
bool Failed(const TResult<T>& result) {
  return !result.has_value();
}
inline TFailure& FailureOf(TStatus& status) { return *status; }
template <typename T>
TFailure& FailureOf(TResult<T>& result) {
  return result.error();
}

// The failure for err under message and code, or nothing when err is not set.
inline TStatus ErrorCheck(const utils::Error& err, std::string message, ExitCode code) {
  if (!err) return std::nullopt;
  return TFailure{code, std::move(message), *err};
}

// Returns from the calling step when outcome (a TStatus or a TResult) holds a failure.
#define TRY(outcome)                                                                  \
  do {                                                                                \
    if (auto tavi_try_ = (outcome); Failed(tavi_try_)) return TFailed{std::move(FailureOf(tavi_try_))}; \
  } while (false)

#define TAVI_TRY_JOIN2(a, b) a##b
#define TAVI_TRY_JOIN(a, b) TAVI_TRY_JOIN2(a, b)
// Returns from the calling step when result holds a failure, else puts its value into target
// (a declaration such as "const std::string text" or a variable).
#define TRY_VALUE(target, result) TAVI_TRY_VALUE(target, result, TAVI_TRY_JOIN(tavi_try_value_, __LINE__))
#define TAVI_TRY_VALUE(target, result, holder)                                   \
  auto holder = (result);                                                        \
  if (!holder) return TFailed{std::move(holder.error())};                        \
  target = std::move(*holder)
