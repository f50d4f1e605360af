#include "src/refusal.h"

#include "utils/quote.h"

TFailed Refused(const std::string& what, const std::string& where, const std::string& value,
                const std::string& accepted) {
  return TFailed{TFailure{ExitCode::BadUsage, what + ": " + where,
                          utils::DoubleQuote(value) + (accepted.empty() ? "" : " (" + accepted + ")")}};
}
