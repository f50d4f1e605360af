#pragma once
// How a failed step ends the run: it returns a failure, with the exit code that tells the kind
// of step and the message that tells which step, up to the entry, which logs it, removes the
// run's temporaries and exits. Nothing below the entry ends the process.
#include <optional>
#include <string>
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
};

struct TFailure {
  ExitCode Code;
  std::string Message;  // translated and composed by the step
  std::string Err;      // the error's own text
  std::vector<std::string> Details = {};  // logged after the message, such as a unit's journal lines
};

// A step's outcome: nothing when it went well, else the failure that ends the run.
using TStatus = std::optional<TFailure>;

// The failure for err under message and code, or nothing when err is not set.
inline TStatus ErrorCheck(const utils::Error& err, std::string message, ExitCode code) {
  if (!err) return std::nullopt;
  return TFailure{code, std::move(message), *err};
}

// Returns from the calling step when status holds a failure.
#define TRY(status)                                    \
  do {                                                 \
    if (TStatus tavi_try_status_ = (status)) return tavi_try_status_; \
  } while (false)
