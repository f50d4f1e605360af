#include "utils/duration.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

TEST(ParseDuration, Forms) {
  using std::chrono::milliseconds;
  const std::pair<const char*, std::optional<milliseconds>> cases[] = {
      {"10s", milliseconds(10000)}, {"10", milliseconds(10000)}, {"1.5s", milliseconds(1500)},
      {"250ms", milliseconds(250)}, {"0", milliseconds(0)},      {"", std::nullopt},
      {"-1s", std::nullopt},        {"5m", std::nullopt},        {"s", std::nullopt},
      {"1e9", std::nullopt},        {"99999999", std::nullopt},  {" 5s", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(ParseDuration(text), want) << text;
}

}  // namespace
}  // namespace utils
