#include "src/refusal.h"

#include "utils/quote.h"

std::unexpected<platform::TError> Refused(const std::string& what, const std::string& where, const std::string& value,
                                          const std::string& accepted) {
  return platform::Fail({platform::ErrorKind::Usage, what, where,
                         utils::DoubleQuote(value) + (accepted.empty() ? "" : " (" + accepted + ")")});
}
