#include "src/notify_test_command.h"

#include <chrono>
#include <iostream>
#include <random>

#include "platform/change_set.h"
#include "platform/commands.h"
#include "platform/host_name.h"
#include "platform/http_curl.h"
#include "platform/real_disk.h"
#include "src/option_checks.h"
#include "src/prometheus/test_notification.h"
#include "src/run.h"

namespace {

// A label value no earlier test alert had.
std::string Nonce() {
  std::random_device random;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count()) + "-" +
         std::to_string(std::uniform_int_distribution<unsigned>(0, 0xffffff)(random));
}

double Now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

int NotifyTestCommand(const TOptions& options) {
  platform::TRealDisk disk;
  platform::TChangeSet changes(disk);
  const auto wait = CheckNotifyTestOptions(options);
  if (!wait) return EndRun(platform::Fail(wait.error()), changes);
  platform::TRealCommands commands;
  platform::TCurlHttp http;
  prometheus::TNotifyTestHost host{disk, commands, http, Now};
  const prometheus::TNotifyTestResult result =
      prometheus::NotifyTest(host, {platform::HostName(), Nonce(), *wait});
  std::cout << result.Report << std::flush;
  return EndRun(result.Outcome, changes);
}
