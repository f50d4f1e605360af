#pragma once
// The program's exit statuses, and the one place that says which failure ends a run with which.
#include "platform/error.h"

// The README's table lists the same.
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

// The exit status of a run that failed with a failure of this kind.
ExitCode ExitCodeOf(platform::ErrorKind kind);
