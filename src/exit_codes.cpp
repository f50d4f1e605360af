#include "src/exit_codes.h"

ExitCode ExitCodeOf(platform::ErrorKind kind) {
  using platform::ErrorKind;
  switch (kind) {
    case ErrorKind::Usage: return ExitCode::BadUsage;
    case ErrorKind::ReadFile: return ExitCode::ReadFile;
    case ErrorKind::CopyFile: return ExitCode::CopyFile;
    case ErrorKind::WriteFile: return ExitCode::WriteFile;
    case ErrorKind::MakeDir: return ExitCode::MakeDir;
    case ErrorKind::RemoveFile: return ExitCode::RemoveFile;
    case ErrorKind::Regex: return ExitCode::Regex;
    case ErrorKind::JsonEncode: return ExitCode::JsonWrite;
    case ErrorKind::JsonDecode: return ExitCode::JsonRead;
    case ErrorKind::Command: return ExitCode::Command;
    case ErrorKind::NoMatch: return ExitCode::NoMatch;
    case ErrorKind::Locked: return ExitCode::Locked;
    case ErrorKind::Interrupted: return ExitCode::Interrupted;
    case ErrorKind::Terminated: return ExitCode::Terminated;
  }
  return ExitCode::Command;  // not reached: every kind is named above, and -Wswitch says when one is not
}
