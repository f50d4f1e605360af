#pragma once
// The tool's part of Alertmanager's configuration as YAML text: its receivers, the routes that
// send its alerts to them, and the small file of its own that replaces the package's example.
#include <string>
#include <vector>

#include "src/prometheus/notify_options.h"
#include "src/prometheus/notify_templates.h"

namespace prometheus {

// The receiver of the tool's alerts, and the one of its watchdog (a webhook, or nothing).
inline constexpr const char* kToolReceiver = "tavi-monitoring";
inline constexpr const char* kHeartbeatReceiver = "tavi-monitoring-heartbeat";
// The test notification of -notify-test, and the label that makes each run's alert new.
inline constexpr const char* kTestAlert = "TaviMonitoringTest";
inline constexpr const char* kTestRunLabel = "tavi_test_run";

// What the receivers are built from besides the options.
struct TReceiverContext {
  std::string HostName;      // the sender's default address and the greeting to the mail server
  std::string PasswordFile;  // the copy of the SMTP password Alertmanager reads; "" without a login
  std::string Grafana;       // the home dashboard's URL, "" where Grafana is not configured here
  std::string OwnerNote;     // a comment that keeps the file's owner and mode from before (OwnerNote)
  TTranslate Translate;
};

// The receivers as list items (two-blank item indentation): the tool's, with one integration per
// destination, and the watchdog's.
std::vector<std::string> ReceiverItems(const TNotifySettings& settings, const TReceiverContext& context);

// The routes, to go before every route of the administrator's: the watchdog to its receiver
// alone, the test notification at once and to the tool's receiver alone (neither goes on), and
// every other alert of the tool's to the tool's receiver, going on to the administrator's routes.
std::vector<std::string> RouteItems();

// The file that replaces the package's example: one route to the tool's receiver, critical
// alerts inhibiting warnings on the same instance. kept: where the example is kept.
std::string OwnConfigText(const TNotifySettings& settings, const TReceiverContext& context, const std::string& kept);
// Whether text is that file (its first line says so).
bool IsOwnConfig(const std::string& text);

// The comment that records a file's owner and mode before the tool made it Alertmanager's group's
// to read (a bot token cannot go into a file of its own), and what it says.
std::string OwnerNote(unsigned uid, unsigned gid, unsigned mode);
struct TOwnerBefore {
  unsigned Uid = 0, Gid = 0, Mode = 0644;
};
std::optional<TOwnerBefore> ReadOwnerNote(const std::string& text);

}  // namespace prometheus
