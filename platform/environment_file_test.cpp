#include "platform/environment_file.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "testing/fixture.h"

namespace platform {
namespace {

// What a real systemd 252 gave its unit for each of 60 files: the value of ARGS (null where it
// stayed unset), and the arguments "$ARGS" and "${ARGS}" became on the start line.
nlohmann::json SystemdResults() { return nlohmann::json::parse(Fixture("systemd/environment-files.json")); }

std::optional<std::string> Last(const std::vector<std::pair<std::string, std::string>>& assignments,
                                const std::string& name) {
  std::optional<std::string> value;
  for (const auto& [key, v] : assignments) {
    if (key == name) value = v;
  }
  return value;
}

TEST(EnvironmentFile, ReadsEveryFileAsSystemdDid) {
  const nlohmann::json results = SystemdResults();
  ASSERT_EQ(results.size(), 60u);
  for (const nlohmann::json& c : results) {
    SCOPED_TRACE("case " + c["case"].get<std::string>() + ": " + c["file"].dump());
    const auto assignments = ReadEnvironmentFile(c["file"].get<std::string>());
    const std::optional<std::string> value = Last(assignments, "ARGS");
    if (c["systemd_value"].is_null()) {
      EXPECT_FALSE(value) << *value;
    } else {
      EXPECT_EQ(value, c["systemd_value"].get<std::string>());
    }
    // Where systemd's value has another assignment glued in ("; B=x"), B stays unset.
    EXPECT_EQ(Last(assignments, "B").has_value(), !c["systemd_B"].is_null());
    EXPECT_EQ(SplitAsWords(value.value_or("")), c["dollar_ARGS_argv"].get<std::vector<std::string>>());
  }
}

}  // namespace
}  // namespace platform
