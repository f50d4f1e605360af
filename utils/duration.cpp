#include "utils/duration.h"

#include <re2/re2.h>

#include <cmath>

namespace utils {

std::optional<std::chrono::milliseconds> ParseDuration(const std::string& text) {
  static const RE2 form(R"(([0-9]+(?:\.[0-9]+)?)(ms|s)?)");
  std::string number, unit;
  if (!RE2::FullMatch(text, form, &number, &unit)) return std::nullopt;
  const double value = std::stod(number) * (unit == "ms" ? 1.0 : 1000.0);
  if (value > 86400000.0) return std::nullopt;  // a day is more than any wait here needs
  return std::chrono::milliseconds(static_cast<long>(std::llround(value)));
}

}  // namespace utils
