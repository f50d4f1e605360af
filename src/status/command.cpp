#include "src/status/command.h"

#include <chrono>
#include <ctime>
#include <iostream>

#include "platform/commands.h"
#include "platform/http_curl.h"
#include "platform/real_disk.h"
#include "platform/terminal.h"
#include "src/exit_codes.h"
#include "src/status/render.h"
#include "src/status/status.h"
#include "utils/quote.h"

namespace status {

int StatusCommand(const TOptions& options, const char* httpLimits) {
  const auto limits = LimitsFrom(httpLimits);
  if (!limits) {
    std::cerr << "invalid value " << utils::DoubleQuote(httpLimits) << " for TAVI_STATUS_TIMEOUTS: CONNECT,TOTAL such as 2s,5s\n";
    return static_cast<int>(ExitCode::BadUsage);
  }
  platform::TRealDisk disk;
  platform::TRealCommands commands;
  // Every question of the run ends within the total limit, whatever the services do.
  platform::THttpLimits bounded = *limits;
  bounded.Deadline = std::chrono::steady_clock::now() + bounded.Total;
  platform::TCurlHttp http(bounded);
  TStatusHost host{disk, commands, http, static_cast<double>(std::time(nullptr))};
  TReport report = CheckStack(host, options);
  const int status = StatusExit(report);
  std::cout << (options.Output == "json" ? RenderJson(std::move(report)) : RenderText(report, platform::ColourTerminal(1)))
            << std::flush;
  return status;
}

}  // namespace status
