#include "src/prometheus/targets_health.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <set>
#include <tuple>

#include "src/prometheus/health.h"
#include "src/prometheus/questions.h"
#include "src/status/http_json.h"
#include "utils/catalog.h"
#include "utils/time_text.h"

namespace prometheus {

using nlohmann::json;
using status::CheckState;
using status::PathIs;
using status::PathUnder;
using status::TCheck;
using status::TJsonPath;

namespace {

using TKey = std::pair<std::string, std::string>;  // job, instance

// The look-back query's series of the wanted targets: when each was last up, in seconds.
class TLastUpReader : public status::TJsonReader {
 public:
  explicit TLastUpReader(const std::set<TKey>& wanted) : wanted_(wanted) {}
  std::map<TKey, double> LastUp;

 protected:
  void Open(const TJsonPath& path, bool) override {
    if (PathIs(path, {"data", "result", "*"})) series_ = {};
  }
  void Value(const TJsonPath& path, const json& value) override {
    if (!value.is_string()) return;
    if (PathIs(path, {"data", "result", "*", "metric", "job"})) series_.Key.first = value.get<std::string>();
    if (PathIs(path, {"data", "result", "*", "metric", "instance"})) series_.Key.second = value.get<std::string>();
    if (PathIs(path, {"data", "result", "*", "value", "*"}) && path.back().Index == 1) series_.Value = value.get<std::string>();
  }
  void Close(const TJsonPath& path) override {
    if (!PathIs(path, {"data", "result", "*"}) || !wanted_.contains(series_.Key)) return;
    const std::string& text = series_.Value;
    double seconds = 0;
    const auto [end, bad] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (!text.empty() && bad == std::errc() && end == text.data() + text.size()) LastUp[series_.Key] = seconds;
  }

 private:
  struct TSeries {
    TKey Key;
    std::string Value;
  };
  const std::set<TKey>& wanted_;
  TSeries series_;
};

// When each down target was last seen up within the look-back, by one query; nothing where the
// query has no answer.
// The look-back query. Every target's history is looked at unless few are down: then only
// theirs, picked by instance, which at 10,000 targets takes Prometheus a millisecond instead of
// half a second (the reader keeps only the series of the down targets either way).
std::string LookBack(const std::set<TKey>& wanted) {
  constexpr size_t kPickedAtMost = 100, kPatternAtMost = 16u << 10;
  std::set<std::string> instances;
  for (const auto& [job, instance] : wanted) instances.insert(RE2::QuoteMeta(instance));
  std::string pattern;
  for (const std::string& instance : instances) pattern += (pattern.empty() ? "" : "|") + instance;
  const std::string over = std::string("[") + kDownLookBack + ":1m]))";
  // A raw string of PromQL holds anything but a backquote.
  if (wanted.size() <= kPickedAtMost && pattern.size() <= kPatternAtMost && pattern.find('`') == std::string::npos)
    return "max by (job, instance) (max_over_time(timestamp(up{instance=~`" + pattern + "`} == 1)" + over;
  return "max by (job, instance) (max_over_time(timestamp(up == 1)" + over + " and on (job, instance) up == 0";
}

std::map<TKey, double> LastUp(status::TStatusHost& host, const std::string& base, const std::vector<TDownTarget>& down) {
  std::set<TKey> wanted;
  for (const TDownTarget& target : down) wanted.insert({target.Job, target.Instance});
  TLastUpReader reader(wanted);
  const std::string url = base + kQueryPath + status::QueryEscape(LookBack(wanted));
  bool read = false;
  host.Http.Stream({{url, kLookBackAtMost}}, [&](size_t, const platform::TResult<long>& status, platform::THttpBody& body) {
    read = status::ReadPrometheusAnswer(url, status, body, reader).has_value();
  });
  return read ? std::move(reader.LastUp) : std::map<TKey, double>{};
}

// Each down target for the JSON form, and as a line below check, with when it was last up.
json DownTargets(status::TStatusHost& host, const std::string& base, std::vector<TDownTarget>& down, TCheck& check) {
  const auto lastUp = down.empty() ? std::map<TKey, double>{} : LastUp(host, base, down);
  json list = json::array();
  for (TDownTarget& target : down) {
    auto seen = lastUp.find({target.Job, target.Instance});
    const json since = seen == lastUp.end() ? json(nullptr) : json(utils::Rfc3339(seen->second));
    status::AddLine(check, target.Job + " " + target.Instance + ": " + target.Error + " (" +
                               (since.is_null() ? Tf("not up in the last %s", kDownLookBack)
                                                : Tf("down since %s", since.get<std::string>())) +
                               ")");
    list.push_back({{"job", std::move(target.Job)},
                    {"instance", std::move(target.Instance)},
                    {"scrape_url", std::move(target.Url)},
                    {"last_error", std::move(target.Error)},
                    {"last_scrape", std::move(target.LastScrape)},
                    {"down_since", since}});
  }
  return list;
}

}  // namespace

void TTargetsReader::Open(const TJsonPath& path, bool) {
  if (PathIs(path, {"data", "activeTargets", "*"})) target_ = {};
}

void TTargetsReader::Value(const TJsonPath& path, const json& value) {
  if (!value.is_string()) return;
  std::string* field = nullptr;
  if (PathUnder(path, {"data", "activeTargets", "*"}, 1)) {
    const std::string& key = path.back().Key;
    field = key == "health" ? &target_.Health : key == "scrapeUrl" ? &target_.Url : key == "lastError" ? &target_.Error
            : key == "lastScrape" ? &target_.LastScrape : nullptr;
  } else if (PathUnder(path, {"data", "activeTargets", "*", "labels"}, 1)) {
    const std::string& key = path.back().Key;
    field = key == "job" ? &target_.Job : key == "instance" ? &target_.Instance : nullptr;
  }
  if (field) *field = status::Cut(value.get<std::string>(), status::kTextAtMost);
}

void TTargetsReader::Close(const TJsonPath& path) {
  if (!PathIs(path, {"data", "activeTargets", "*"})) return;
  ++Targets;
  auto job = Jobs.find(target_.Job);
  if (job == Jobs.end() && Jobs.size() < status::kListedAtMost) job = Jobs.emplace(target_.Job, TJobCounts{}).first;
  if (job == Jobs.end()) ++JobsOmitted;
  const std::string& health = target_.Health;
  int TJobCounts::*counter = health == "up" ? &TJobCounts::Up : health == "down" ? &TJobCounts::Down : &TJobCounts::Unknown;
  ++(Total.*counter);
  if (job != Jobs.end()) ++(job->second.*counter);
  if (health == "down" && DownKept.Take(6)) {
    Down.push_back({std::move(target_.Job), std::move(target_.Instance), std::move(target_.Url), std::move(target_.Error),
                    std::move(target_.LastScrape)});
  }
}

TCheck TargetsCheck(status::TStatusHost& host, const std::string& base, const platform::TResult<TTargetsReader*>& read) {
  if (!read) return {"targets", CheckState::Fail, T("the scrape targets cannot be read") + ": " + read.error().Text()};
  TTargetsReader& targets = **read;
  std::sort(targets.Down.begin(), targets.Down.end(), [](const TDownTarget& a, const TDownTarget& b) {
    return std::tie(a.Job, a.Instance) < std::tie(b.Job, b.Instance);
  });
  json jobList = json::array();
  for (const auto& [name, counts] : targets.Jobs)
    jobList.push_back({{"job", name}, {"up", counts.Up}, {"down", counts.Down}, {"unknown", counts.Unknown}});
  TCheck check{"targets", CheckState::Ok, ""};
  const TJobCounts& total = targets.Total;
  check.Details = {{"up", total.Up}, {"down", total.Down}, {"unknown", total.Unknown}, {"jobs", std::move(jobList)}};
  check.Details["targets_down"] = DownTargets(host, base, targets.Down, check);
  check.MoreLines += targets.DownKept.Omitted();
  if (targets.JobsOmitted) check.Details["jobs_omitted"] = targets.JobsOmitted;
  if (targets.DownKept.Omitted()) check.Details["targets_down_omitted"] = targets.DownKept.Omitted();
  const std::string counts = Tf("%s up, %s down", std::to_string(total.Up), std::to_string(total.Down)) +
                             (total.Unknown ? ", " + Tf("%s not scraped yet", std::to_string(total.Unknown)) : "");
  if (targets.Targets == 0) {
    check.State = CheckState::Warn;
    check.Text = T("no scrape targets");
  } else {
    check.State = total.Down == 0 ? CheckState::Ok : CheckState::Warn;
    const std::string jobs = std::to_string(targets.Jobs.size()) + (targets.JobsOmitted ? "+" : "");
    check.Text = Tf("targets in %s jobs", jobs) + ": " + counts;
  }
  return check;
}

}  // namespace prometheus
