#include "utils/base64.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

TEST(Base64Decode, BytesOfPaddedTextAndNothingForOtherText) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", ""},
      {"YQ==", "a"},
      {"YWI=", "ab"},
      {"YWJj", "abc"},
      {"/Td6WFoA", std::string("\xfd" "7zXZ\0", 6)},  // an xz stream's magic, a NUL in it
      {"YWJj!", std::nullopt},
      {"YQ", std::nullopt},  // padding missing
      {"YQ==YQ==", std::nullopt},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(Base64Decode(text), bytes) << text;
}

}  // namespace
}  // namespace utils
