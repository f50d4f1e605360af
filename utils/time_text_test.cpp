#include "utils/time_text.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

TEST(Rfc3339, SecondsInUtcTheFractionDropped) {
  EXPECT_EQ(Rfc3339(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(Rfc3339(1797555401.9), "2026-12-18T00:56:41Z");
}

}  // namespace
}  // namespace utils
