#pragma once
// -notify-test: one test alert posted to Alertmanager on this host, through the test route of
// the tool's configuration, and each integration of the tool's receiver watched until its
// verdict is in. It changes no file. Every alert needs a label of its own (the run's nonce):
// Alertmanager sends an alert it knows already again only after its repeat interval.
#include <chrono>
#include <functional>
#include <string>

#include "platform/commands.h"
#include "platform/disk.h"
#include "platform/error.h"
#include "platform/http.h"

namespace prometheus {

// How long the test waits for the verdicts where -wait does not say.
inline constexpr std::chrono::seconds kNotifyTestWait{60};
// How long the test alert fires before it resolves by itself.
inline constexpr double kTestAlertLife = 300;

struct TNotifyTestHost {
  platform::TDisk& Disk;
  platform::TCommands& Commands;  // queries only: journalctl; Pause between two looks
  platform::THttp& Http;
  std::function<double()> Clock;  // seconds since the epoch
};

struct TNotifyTestArgs {
  std::string HostName;  // the test alert's instance
  std::string Nonce;     // the run's own label value
  std::chrono::milliseconds Wait = kNotifyTestWait;
};

struct TNotifyTestResult {
  std::string Report;  // a line per integration, for standard output
  platform::TResult<> Outcome;  // exit 21 where one was not delivered, or the test could not run
};

TNotifyTestResult NotifyTest(TNotifyTestHost& host, const TNotifyTestArgs& args);

// The test alert as Alertmanager's API takes it: a JSON list of one alert, firing from now on
// and resolved after kTestAlertLife.
std::string TestAlertBody(const TNotifyTestArgs& args, double now);

}  // namespace prometheus
