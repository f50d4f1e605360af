#include "platform/error.h"

#include "utils/errno_text.h"

namespace platform {

std::string TError::Message() const {
  if (Subject.empty()) return Step;
  if (Step.empty()) return Subject;
  return Step + (SystemCall ? " " : ": ") + Subject;
}

std::string TError::Text() const {
  const std::string message = Message();
  if (message.empty()) return Why;
  return Why.empty() ? message : message + ": " + Why;
}

TError TError::As(ErrorKind kind, std::string step, std::string subject) const {
  return TError{kind, std::move(step), std::move(subject), Text(), Details, Errno};
}

TError SysError(ErrorKind kind, std::string_view op, const std::string& path, int err) {
  return TError{kind, std::string(op), path, utils::ErrnoText(err), {}, err, true};
}

}  // namespace platform
