#include "src/nodeexporter/unit_texts.h"

#include <gtest/gtest.h>

#include "src/nodeexporter/paths.h"

namespace nodeexporter {
namespace {

// What systemd makes of "%i" for an instance "template@INSTANCE.suffix".
std::string InstanceOf(std::string_view unit) {
  const auto at = unit.find('@');
  const auto dot = unit.rfind('.');
  return std::string(unit.substr(at + 1, dot - at - 1));
}

TEST(UnitTexts, TheTimerInstanceStartsTheMetricsService) {
  // The service pulls in the timer instance, and that instance's Unit= names the service back.
  EXPECT_NE(MetricsServiceText().find("\nWants=" + std::string(kTimerInstance) + "\n"), std::string::npos);
  EXPECT_EQ(kTimerInstance.substr(0, kTimerInstance.find('@') + 1), "timer@");
  EXPECT_TRUE(kTimerInstance.ends_with(".timer"));
  EXPECT_NE(TimerTemplateText().find("\nUnit=%i.service\n"), std::string::npos);
  EXPECT_EQ(InstanceOf(kTimerInstance) + ".service", kMetricsServiceName);
}

}  // namespace
}  // namespace nodeexporter
