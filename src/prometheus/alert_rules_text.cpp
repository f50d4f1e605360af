#include "src/prometheus/alert_rules_text.h"

#include <nlohmann/json.hpp>

#include "utils/catalog.h"

namespace prometheus {

namespace {

// The node exporter jobs: Debian's stock "node" and the tool's own (node_5, and node_10_0_1_5
// where two networks share a last number).
const std::string kNodes = R"(job=~"node(_[0-9]+)*")";
// File systems that fill up for real: no memory-backed, read-only image or pseudo ones.
const std::string kDisks =
    kNodes + R"(, fstype!~"tmpfs|ramfs|devtmpfs|overlay|squashfs|iso9660|nsfs|autofs|fuse[.]lxcfs", mountpoint!="")";

std::string Selector(const std::string& metric, const std::string& extra = "") {
  return metric + "{" + kNodes + (extra.empty() ? "" : ", " + extra) + "}";
}

// What is left of a file system (ratio of free to all), what predict_linear says of it, and
// that it can be written at all.
std::string Filling(const std::string& free, const std::string& all, const std::string& below,
                    const std::string& horizon) {
  const std::string f = free + "{" + kDisks + "}";
  return f + " / " + all + "{" + kDisks + "} < " + below + "\nand\npredict_linear(" + f + "[6h], " + horizon +
         ") < 0\nand\nnode_filesystem_readonly{" + kDisks + "} == 0";
}

std::string Almost(const std::string& free, const std::string& all, const std::string& below) {
  return free + "{" + kDisks + "} / " + all + "{" + kDisks + "} < " + below + "\nand\nnode_filesystem_readonly{" +
         kDisks + "} == 0";
}

// The rules, one entry each: a data table, kept whole.
// NOLINTNEXTLINE(readability-function-size): a table of data, not a sequence of steps.
std::vector<TAlertRule> Make() {
  const char* spaceFillingSummary = N_("File system {{ $labels.mountpoint }} on {{ $labels.instance }} is filling up");
  const char* spaceFillingDescription =
      N_("Only {{ $value | humanizePercentage }} of {{ $labels.device }} at {{ $labels.mountpoint }} on "
         "{{ $labels.instance }} is free, and at the rate of the last 6 hours it will be full soon.");
  const char* spaceLowSummary = N_("File system {{ $labels.mountpoint }} on {{ $labels.instance }} is almost full");
  const char* spaceLowDescription =
      N_("Only {{ $value | humanizePercentage }} of {{ $labels.device }} at {{ $labels.mountpoint }} on "
         "{{ $labels.instance }} is free.");
  const char* filesFillingSummary =
      N_("File system {{ $labels.mountpoint }} on {{ $labels.instance }} is running out of inodes");
  const char* filesFillingDescription =
      N_("Only {{ $value | humanizePercentage }} of the inodes of {{ $labels.device }} at {{ $labels.mountpoint }} "
         "on {{ $labels.instance }} are free, and at the rate of the last 6 hours none will be left soon.");
  const char* filesLowSummary =
      N_("File system {{ $labels.mountpoint }} on {{ $labels.instance }} has almost no inodes left");
  const char* filesLowDescription =
      N_("Only {{ $value | humanizePercentage }} of the inodes of {{ $labels.device }} at {{ $labels.mountpoint }} "
         "on {{ $labels.instance }} are free.");
  const char* errorsSummary = N_("Network errors on {{ $labels.device }} of {{ $labels.instance }}");
  return {
      {"NodeDown", Selector("up") + " == 0", "2m", "critical", N_("Host {{ $labels.instance }} is down"),
       N_("The node exporter of {{ $labels.instance }} (job {{ $labels.job }}) has not answered for 2 minutes.")},
      {"NodeFilesystemSpaceFillingUp",
       Filling("node_filesystem_avail_bytes", "node_filesystem_size_bytes", "0.40", "24 * 3600"), "1h", "warning",
       spaceFillingSummary, spaceFillingDescription},
      {"NodeFilesystemSpaceFillingUp",
       Filling("node_filesystem_avail_bytes", "node_filesystem_size_bytes", "0.20", "4 * 3600"), "1h", "critical",
       spaceFillingSummary, spaceFillingDescription},
      {"NodeFilesystemAlmostOutOfSpace", Almost("node_filesystem_avail_bytes", "node_filesystem_size_bytes", "0.05"),
       "30m", "warning", spaceLowSummary, spaceLowDescription},
      {"NodeFilesystemAlmostOutOfSpace", Almost("node_filesystem_avail_bytes", "node_filesystem_size_bytes", "0.03"),
       "30m", "critical", spaceLowSummary, spaceLowDescription},
      {"NodeFilesystemFilesFillingUp", Filling("node_filesystem_files_free", "node_filesystem_files", "0.40", "24 * 3600"),
       "1h", "warning", filesFillingSummary, filesFillingDescription},
      {"NodeFilesystemFilesFillingUp", Filling("node_filesystem_files_free", "node_filesystem_files", "0.20", "4 * 3600"),
       "1h", "critical", filesFillingSummary, filesFillingDescription},
      {"NodeFilesystemAlmostOutOfFiles", Almost("node_filesystem_files_free", "node_filesystem_files", "0.05"), "30m",
       "warning", filesLowSummary, filesLowDescription},
      {"NodeFilesystemAlmostOutOfFiles", Almost("node_filesystem_files_free", "node_filesystem_files", "0.03"), "30m",
       "critical", filesLowSummary, filesLowDescription},
      {"NodeMemoryLow",
       Selector("node_memory_MemAvailable_bytes") + " / " + Selector("node_memory_MemTotal_bytes") + " < 0.10", "15m",
       "warning", N_("Memory is running low on {{ $labels.instance }}"),
       N_("Only {{ $value | humanizePercentage }} of the memory of {{ $labels.instance }} is available.")},
      {"NodeOOMKill", "increase(" + Selector("node_vmstat_oom_kill") + "[5m]) > 0", "", "warning",
       N_("The kernel killed a process on {{ $labels.instance }} for lack of memory"),
       N_("{{ $labels.instance }} ran out of memory in the last 5 minutes, and the kernel killed a process to free "
          "some.")},
      {"NodeHighLoad",
       Selector("node_load1") + " / on(instance, job) count by (instance, job) (" +
           Selector("node_cpu_seconds_total", R"(mode="idle")") + ") > 2",
       "15m", "warning", N_("{{ $labels.instance }} is overloaded"),
       N_("The 1-minute load average of {{ $labels.instance }} is {{ $value | humanize }} per CPU.")},
      {"NodeClockNotSynchronising",
       "min_over_time(" + Selector("node_timex_sync_status") + "[5m]) == 0\nand\n" +
           Selector("node_timex_maxerror_seconds") + " >= 16",
       "10m", "warning", N_("The clock of {{ $labels.instance }} is not synchronising"),
       N_("The clock of {{ $labels.instance }} has not been synchronised for 5 minutes; check its time service.")},
      {"NodeSystemdUnitFailed", Selector("node_systemd_unit_state", R"(state="failed")") + " == 1", "5m", "warning",
       N_("Unit {{ $labels.name }} failed on {{ $labels.instance }}"),
       N_("The systemd unit {{ $labels.name }} on {{ $labels.instance }} has been in the failed state for 5 "
          "minutes.")},
      {"NodeTemperatureHigh", Selector("node_hwmon_temp_celsius") + " > 80", "5m", "critical",
       N_("Hardware on {{ $labels.instance }} is too hot"),
       N_("Sensor {{ $labels.sensor }} of {{ $labels.chip }} on {{ $labels.instance }} reads {{ $value | humanize "
          "}} degrees Celsius.")},
      {"NodeMetricsStale", "time() - " + Selector("node_textfile_mtime_seconds") + " > 300", "5m", "warning",
       N_("The metrics service of {{ $labels.instance }} stopped writing"),
       N_("{{ $labels.file }} on {{ $labels.instance }} was last written {{ $value | humanizeDuration }} ago; the "
          "metrics timer runs every minute.")},
      {"NodeTextfileScrapeError", Selector("node_textfile_scrape_error") + " == 1", "5m", "warning",
       N_("The text-file metrics of {{ $labels.instance }} cannot be read"),
       N_("The node exporter of {{ $labels.instance }} fails to read its text-file metrics.")},
      {"NodeRaidDegraded",
       Selector("node_md_disks_required") + " - ignoring(state) " + Selector("node_md_disks", R"(state="active")") +
           " > 0",
       "15m", "critical", N_("RAID array {{ $labels.device }} on {{ $labels.instance }} is degraded"),
       N_("RAID array {{ $labels.device }} on {{ $labels.instance }} lacks {{ $value }} of the disks it needs.")},
      {"NodeNetworkReceiveErrors",
       "rate(" + Selector("node_network_receive_errs_total") + "[2m])\n/\nrate(" +
           Selector("node_network_receive_packets_total") + "[2m]) > 0.01",
       "1h", "warning", errorsSummary,
       N_("{{ $value | humanizePercentage }} of the packets received on {{ $labels.device }} of "
          "{{ $labels.instance }} have errors.")},
      {"NodeNetworkTransmitErrors",
       "rate(" + Selector("node_network_transmit_errs_total") + "[2m])\n/\nrate(" +
           Selector("node_network_transmit_packets_total") + "[2m]) > 0.01",
       "1h", "warning", errorsSummary,
       N_("{{ $value | humanizePercentage }} of the packets sent on {{ $labels.device }} of "
          "{{ $labels.instance }} have errors.")},
      {"PrometheusConfigReloadFailed", "prometheus_config_last_reload_successful == 0", "10m", "warning",
       N_("Prometheus on {{ $labels.instance }} could not load its configuration"),
       N_("The last reload of the configuration of Prometheus on {{ $labels.instance }} failed; it still runs on the "
          "one before.")},
      {"PrometheusNotificationsFailing",
       "rate(prometheus_notifications_errors_total[5m])\n/\nrate(prometheus_notifications_sent_total[5m]) > 0.01",
       "15m", "warning", N_("Prometheus fails to send alerts to {{ $labels.alertmanager }}"),
       N_("{{ $value | humanizePercentage }} of the notifications of Prometheus on {{ $labels.instance }} to "
          "{{ $labels.alertmanager }} fail.")},
  };
}

// A double-quoted YAML scalar: JSON's string form is one.
std::string Quoted(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

const std::vector<TAlertRule>& AlertRules() {
  static const std::vector<TAlertRule> rules = Make();
  return rules;
}

const TAlertRule& WatchdogRule() {
  static const TAlertRule rule{
      kWatchdog, "vector(1)", "", "none", N_("Alerting works: this alert always fires"),
      N_("Watchdog fires as long as Prometheus evaluates rules and Alertmanager sends them on: a dead-man's switch "
         "outside this host that stops hearing it knows the alerting of this host is down.")};
  return rule;
}

std::string AlertRulesText(const std::function<std::string(const std::string&)>& translate, bool heartbeat) {
  std::string text =
      "# Written by tavi-monitoring, and written again by its next run: the alerts of the hosts it\n"
      "# monitors. Alerts of your own belong in a rule file of your own.\n"
      "groups:\n"
      "  - name: " + std::string(kRuleGroup) + "\n"
      "    rules:\n";
  std::vector<const TAlertRule*> rules;
  for (const TAlertRule& rule : AlertRules()) rules.push_back(&rule);
  if (heartbeat) rules.push_back(&WatchdogRule());
  for (const TAlertRule* each : rules) {
    const TAlertRule& rule = *each;
    text += "      - alert: " + rule.Name + "\n        expr: |-\n";
    size_t pos = 0;
    while (pos <= rule.Expr.size()) {
      const size_t nl = std::min(rule.Expr.find('\n', pos), rule.Expr.size());
      text += "          " + rule.Expr.substr(pos, nl - pos) + "\n";
      pos = nl + 1;
    }
    if (!rule.For.empty()) text += "        for: " + rule.For + "\n";
    text += "        labels:\n          severity: " + rule.Severity + "\n";
    text += "          " + std::string(kOriginLabel) + ": " + kOrigin + "\n";
    text += "        annotations:\n          summary: " + Quoted(translate(rule.Summary)) + "\n";
    text += "          description: " + Quoted(translate(rule.Description)) + "\n";
  }
  return text;
}

}  // namespace prometheus
