#pragma once
// The one shape of failure from the platform layer up. A step that can fail returns TResult<T>:
// its value, or a TError that says what failed, on what, and why. A result is true when the
// step succeeded, and the compiler refuses to let one be dropped unread: a deliberate discard
// is written `std::ignore = ...;` with the reason beside it.
#include <expected>
#include <string>
#include <string_view>
#include <tuple>  // std::ignore, for the discards
#include <utility>
#include <vector>

namespace platform {

// What kind of step failed. The entry maps each kind to the program's exit status in one place
// (src/exit_codes.cpp).
enum class ErrorKind {
  Usage,        // the command line, or a value an option does not take
  ReadFile,     // a file cannot be read
  CopyFile,     // a file cannot be copied
  WriteFile,    // a file cannot be created or written
  MakeDir,      // a directory cannot be created
  RemoveFile,   // a file cannot be removed
  Regex,        // a regular expression cannot be evaluated
  JsonEncode,   // a JSON document cannot be encoded
  JsonDecode,   // a JSON document cannot be decoded
  Command,      // an outside command fails, or a program a step needs is not installed
  NoMatch,      // no file matches a file-name pattern
  Locked,       // another run holds the lock
  Interrupted,  // the run was interrupted (SIGINT)
  Terminated,   // the run was terminated (SIGTERM)
};

struct TError {
  ErrorKind Kind = ErrorKind::Command;
  std::string Step;     // what failed, in the administrator's language: "read file", "exec"
  std::string Subject;  // the path, command or value it failed on; empty where Step names it
  std::string Why;      // the system's or the program's own words
  std::vector<std::string> Details = {};  // lines that follow it: a unit's journal, a tool's report
  int Errno = 0;  // the system's error number, where a system call failed
  // A system call's failure reads as the system's tools write one, the operation and its path:
  // "open /etc/x: No such file or directory"; a step of the program's own as "read file: /etc/x".
  bool SystemCall = false;

  // Step with its subject: "read file: /etc/x", "open /etc/x".
  std::string Message() const;
  // The whole failure on one line: the message and, after ": ", why.
  std::string Text() const;
  // This failure as the cause of a failed step of the caller: kind, step and subject are the
  // caller's, why is this failure's whole text, and its details stay.
  TError As(ErrorKind kind, std::string step, std::string subject = {}) const;
};

// The failure of the system call op on path with errno err.
TError SysError(ErrorKind kind, std::string_view op, const std::string& path, int err);

// What a step returns when it fails.
inline std::unexpected<TError> Fail(TError error) { return std::unexpected(std::move(error)); }
// A failure that says only why: the caller's step names itself (TResult::As).
inline std::unexpected<TError> Fail(ErrorKind kind, std::string why) {
  return Fail(TError{kind, "", "", std::move(why)});
}

// A step's value, or its failure; TResult<> for a step without a value. The class itself is
// [[nodiscard]], so no declaration can forget to be: every ignored result is a warning (an
// error in this build).
template <typename T = void>
class [[nodiscard]] TResult : public std::expected<T, TError> {
 public:
  using Base = std::expected<T, TError>;
  using Base::Base;
  TResult(Base base) : Base(std::move(base)) {}

  // The failure told as the failure of the calling step (TError::As); a value passes as it is.
  TResult As(ErrorKind kind, std::string step, std::string subject = {}) && {
    if (!this->has_value()) return Fail(this->error().As(kind, std::move(step), std::move(subject)));
    return std::move(*this);
  }
};

}  // namespace platform

// Returns the failure from the calling step when result (any TResult) holds one.
#define TRY(result)                                                                              \
  do {                                                                                           \
    if (auto tavi_try_ = (result); !tavi_try_) return ::platform::Fail(std::move(tavi_try_.error())); \
  } while (false)

#define TAVI_TRY_JOIN2(a, b) a##b
#define TAVI_TRY_JOIN(a, b) TAVI_TRY_JOIN2(a, b)
// Returns the failure from the calling step when result holds one, else moves its value into
// target (a declaration such as "const std::string text", or a variable).
#define TRY_VALUE(target, result) TAVI_TRY_VALUE(target, result, TAVI_TRY_JOIN(tavi_try_value_, __LINE__))
#define TAVI_TRY_VALUE(target, result, holder)                              \
  auto holder = (result);                                                   \
  if (!holder) return ::platform::Fail(std::move(holder.error()));          \
  target = std::move(*holder)
