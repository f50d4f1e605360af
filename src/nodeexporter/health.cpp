#include "src/nodeexporter/health.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "src/nodeexporter/paths.h"
#include "src/nodeexporter/section.h"
#include "src/status/http_json.h"
#include "src/status/metrics_text.h"
#include "src/status/unit_check.h"
#include "utils/catalog.h"

namespace nodeexporter {

namespace {

using status::CheckState;
using status::InstalledUnit;
using status::ParseSamples;
using status::TCheck;
using status::TSample;
using status::TSection;
using status::TStatusHost;
using status::UnitCheck;

constexpr const char* kCollectors[] = {"textfile", "systemd"};

// The largest metrics page taken: Debian's exporter answers in about 60 kB, the systemd
// collector adds some 500 bytes per unit.
constexpr size_t kMetricsAtMost = 16u << 20;

std::string Seconds(double seconds) { return std::to_string(static_cast<long>(std::lround(seconds))) + " s"; }

TCheck CollectorsCheck(const std::vector<TSample>& samples) {
  TCheck check{"collectors", CheckState::Ok, T("text-file and systemd collectors on")};
  nlohmann::json states = nlohmann::json::object();
  std::string bad;
  for (const char* collector : kCollectors) {
    std::optional<double> success;
    for (const TSample& s : samples) {
      if (s.Name == "node_scrape_collector_success" && s.Labels.count("collector") &&
          s.Labels.at("collector") == collector)
        success = s.Value;
    }
    const char* state = !success ? N_("off") : *success == 1 ? N_("on") : N_("failing");
    states[collector] = state;
    if (success && *success == 1) continue;
    bad += (bad.empty() ? "" : ", ") + std::string(collector) + " (" + T(state) + ")";
  }
  check.Details = {{"collectors", states}};
  if (!bad.empty()) {
    check.State = CheckState::Warn;
    check.Text = T("collectors not working") + ": " + bad;
  }
  return check;
}

TCheck FreshnessCheck(const std::vector<TSample>& samples, double hostNow) {
  double now = hostNow;
  bool readError = false;
  std::vector<std::pair<std::string, double>> ages;  // file, age in seconds
  for (const TSample& s : samples) {
    if (s.Name == "node_time_seconds") now = s.Value;
    if (s.Name == "node_textfile_scrape_error" && s.Value != 0) readError = true;
  }
  for (const TSample& s : samples) {
    if (s.Name != "node_textfile_mtime_seconds") continue;
    auto file = s.Labels.find("file");
    ages.emplace_back(file == s.Labels.end() ? "" : file->second, std::max(0.0, now - s.Value));
  }
  std::sort(ages.begin(), ages.end());
  TCheck check{"textfile_metrics", CheckState::Ok, ""};
  nlohmann::json files = nlohmann::json::array();
  int stale = 0;
  for (const auto& [file, age] : ages) {
    const bool old = age > kStaleAfterSeconds;
    stale += old;
    files.push_back({{"file", file}, {"age_seconds", std::lround(age)}, {"stale", old}});
    if (old) check.Lines.push_back(file + ": " + Tf("%s old", Seconds(age)));
  }
  check.Details = {{"directory", std::string(kCollectorDir)},
                   {"stale_after_seconds", kStaleAfterSeconds},
                   {"files", files}};
  if (readError) {
    check.State = CheckState::Warn;
    check.Text = Tf("the text-file collector cannot read %s", std::string(kCollectorDir));
  } else if (ages.empty()) {
    check.State = CheckState::Warn;
    check.Text = Tf("no text-file metrics in %s yet", std::string(kCollectorDir));
  } else if (stale > 0) {
    check.State = CheckState::Warn;
    check.Text = Tf("stale text-file metrics: %s of %s files not renewed within three timer periods",
                    std::to_string(stale), std::to_string(ages.size()));
  } else {
    const double newest = std::min_element(ages.begin(), ages.end(), [](auto& a, auto& b) {
                            return a.second < b.second;
                          })->second;
    check.Text = Tf("text-file metrics fresh (%s files, newest %s old)", std::to_string(ages.size()), Seconds(newest));
  }
  return check;
}

}  // namespace

TSection NodeExporterHealth(TStatusHost& host, const std::string& port) {
  TSection section{kSectionName, T("Node exporter")};
  const std::string unit = InstalledUnit(host, {kUnitNames[0].data(), kUnitNames[1].data()});
  if (unit.empty()) {
    section.Installed = false;
    section.Checks.push_back({"installed", CheckState::Skip, T("not installed")});
    return section;
  }
  section.Checks.push_back(UnitCheck(host, unit));
  section.Checks.push_back(UnitCheck(host, std::string(kTimerInstance), "timer"));

  const std::string url = "http://127.0.0.1:" + port + "/metrics";
  const auto page = host.Http.Get(platform::THttpQuestion{url, kMetricsAtMost});
  TCheck metrics{"metrics", CheckState::Ok, ""};
  metrics.Details = {{"url", url}};
  std::vector<TSample> samples;
  bool answered = page && page->Status == 200;
  if (!answered) {
    const std::string why = !page ? page.error().Text() : url + ": HTTP " + std::to_string(page->Status);
    metrics.State = CheckState::Fail;
    metrics.Text = T("the exporter does not answer") + ": " + why;
  } else {
    samples = ParseSamples(page->Body, {"node_exporter_build_info", "node_scrape_collector_success", "node_time_seconds",
                                       "node_textfile_mtime_seconds", "node_textfile_scrape_error"});
    auto info = std::find_if(samples.begin(), samples.end(),
                             [](const TSample& s) { return s.Name == "node_exporter_build_info"; });
    if (info == samples.end()) {
      metrics.State = CheckState::Fail;
      metrics.Text = Tf("%s answers, but without node_exporter_build_info", url);
      answered = false;
    } else {
      const std::string version = info->Labels.count("version") ? info->Labels.at("version") : "";
      metrics.Text = Tf("the exporter answers on port %s", port) + (version.empty() ? "" : " (" + version + ")");
      metrics.Details["version"] = version;
    }
  }
  section.Checks.push_back(metrics);
  if (!answered) {
    for (const char* id : {"collectors", "textfile_metrics"})
      section.Checks.push_back({id, CheckState::Skip, T("not checked: the exporter does not answer")});
  } else {
    section.Checks.push_back(CollectorsCheck(samples));
    section.Checks.push_back(FreshnessCheck(samples, host.Now));
  }
  return section;
}

}  // namespace nodeexporter
