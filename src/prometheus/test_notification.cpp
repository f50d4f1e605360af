#include "src/prometheus/test_notification.h"

#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

#include "logging/logger.h"
#include "platform/services.h"
#include "src/prometheus/alert_rules_text.h"
#include "src/prometheus/alertmanager_config.h"
#include "src/prometheus/alertmanager_receivers.h"
#include "src/prometheus/alertmanager_site.h"
#include "src/prometheus/alertmanager.h"
#include "src/prometheus/config_layout.h"
#include "src/prometheus/notify_verdict.h"
#include "utils/catalog.h"
#include "utils/time_text.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

constexpr std::chrono::milliseconds kLookEvery{500};


// What is tested: the integrations of the tool's receiver, and the secrets its log may show.
struct TTestPlan {
  TAlertmanagerSite Site;
  std::vector<TIntegration> Integrations;
  std::vector<std::string> Secrets;
};

TResult<TTestPlan> PlanTest(TNotifyTestHost& host) {
  TTestPlan plan;
  TRY_VALUE(plan.Site, FindAlertmanager(host.Disk, host.Commands));
  const std::string& file = plan.Site.ConfigFile;
  TRY_VALUE(const std::string text, host.Disk.Read(file).As(ErrorKind::ReadFile, T("read file"), file));
  TRY_VALUE(const YAML::Node root, Parse(text).As(ErrorKind::ReadFile, T("read file"), file));
  plan.Integrations = IntegrationsOf(root, kToolReceiver);
  plan.Secrets = LoggedSecrets(root);
  if (plan.Integrations.empty() || !HasToolRoutes(text))
    return platform::Fail({ErrorKind::Command, T("no destination of the tool's to test"), file,
                           T("-c p -notify LIST sets them up")});
  return plan;
}

TResult<TCounters> Counters(platform::THttp& http, const std::string& url) {
  TRY_VALUE(const platform::THttpResponse answer, http.Get(url + "/metrics"));
  if (answer.Status != 200) return platform::Fail(ErrorKind::Command, url + "/metrics: HTTP " + std::to_string(answer.Status));
  return ReadCounters(answer.Body);
}

TResult<> Post(platform::THttp& http, const std::string& url, const std::string& body) {
  TRY_VALUE(const platform::THttpResponse answer, http.Post(url + "/api/v2/alerts", body, "application/json"));
  if (answer.Status != 200)
    return platform::Fail(ErrorKind::Command, url + "/api/v2/alerts: HTTP " + std::to_string(answer.Status) + ": " + answer.Body);
  return {};
}

// What Alertmanager tells since posted: its counters' rise and its log's failures.
TObservation Look(TNotifyTestHost& host, const TTestPlan& plan, const TCounters& before, double posted) {
  TObservation seen;
  seen.Elapsed = host.Clock() - posted;
  if (const auto now = Counters(host.Http, plan.Site.Url)) seen.Change = Since(before, *now);
  const auto journal =
      host.Commands.Query(platform::JournalText(kAlertmanagerUnit, static_cast<long>(std::floor(posted)) - 1));
  seen.LogReadable = journal.has_value();
  if (journal) seen.Failures = FailuresSince(*journal, posted - 1);
  return seen;
}

bool SameStates(const std::vector<TVerdict>& a, const std::vector<TVerdict>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].State != b[i].State) return false;
  return true;
}

// Looks until every verdict is in, the same at two looks in a row (a try is counted as begun
// before it ends), or the wait is over.
std::vector<TVerdict> Watch(TNotifyTestHost& host, const TTestPlan& plan, const TCounters& before, double posted,
                            std::chrono::milliseconds wait) {
  std::vector<TVerdict> last;
  const double deadline = posted + static_cast<double>(wait.count()) / 1000;
  for (;;) {
    host.Commands.Pause(kLookEvery);
    std::vector<TVerdict> verdicts = Verdicts(plan.Integrations, Look(host, plan, before, posted), plan.Secrets);
    const bool settled = AllIn(verdicts) && SameStates(verdicts, last);
    last = std::move(verdicts);
    if (settled || host.Clock() >= deadline) return last;
  }
}

std::string ReportLine(const TVerdict& verdict, std::chrono::milliseconds wait) {
  const TIntegration& i = verdict.Integration;
  const std::string name = i.Name() + (i.Destination.empty() ? "" : " (" + i.Destination + ")");
  switch (verdict.State) {
    case TDelivery::Delivered: return name + ": " + T("delivered");
    case TDelivery::Failed: return name + ": " + T("failed") + ": " + verdict.Reason;
    case TDelivery::Pending: break;
  }
  return name + ": " + Tf("no verdict within %s", std::to_string(wait.count() / 1000) + "s");
}

}  // namespace

std::string TestAlertBody(const TNotifyTestArgs& args, double now) {
  const nlohmann::json alert = {
      {"labels",
       {{"alertname", kTestAlert}, {"severity", "info"}, {kOriginLabel, kOrigin}, {"instance", args.HostName},
        {kTestRunLabel, args.Nonce}}},
      {"annotations",
       {{"summary", Tf("Test notification from %s", args.HostName)},
        {"description", T("tavi-monitoring -notify-test sent this alert to show that notifications reach you; it "
                          "resolves by itself in 5 minutes.")}}},
      {"startsAt", utils::Rfc3339(now)},
      {"endsAt", utils::Rfc3339(now + kTestAlertLife)}};
  return nlohmann::json::array({alert}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TNotifyTestResult NotifyTest(TNotifyTestHost& host, const TNotifyTestArgs& args) {
  TNotifyTestResult result;
  auto fail = [&result](platform::TError error) {
    result.Outcome = platform::Fail(std::move(error));
    return std::move(result);
  };
  const auto plan = PlanTest(host);
  if (!plan) return fail(plan.error());
  const auto before = Counters(host.Http, plan->Site.Url);
  if (!before) return fail(before.error().As(ErrorKind::Command, T("Alertmanager does not answer"), plan->Site.Url));
  const double posted = host.Clock();
  if (const auto sent = Post(host.Http, plan->Site.Url, TestAlertBody(args, posted)); !sent)
    return fail(sent.error().As(ErrorKind::Command, T("Alertmanager refused the test alert"), plan->Site.Url));
  logging::Alert({std::nullopt, "info",
                  Tf("test alert posted; waiting up to %s for the verdicts of the integrations",
                     std::to_string(args.Wait.count() / 1000) + "s")});
  std::vector<std::string> undelivered;
  for (const TVerdict& verdict : Watch(host, *plan, *before, posted, args.Wait)) {
    result.Report += ReportLine(verdict, args.Wait) + "\n";
    if (verdict.State != TDelivery::Delivered) undelivered.push_back(verdict.Integration.Name());
  }
  if (undelivered.empty()) return result;
  std::string names;
  for (const std::string& name : undelivered) names += (names.empty() ? "" : ", ") + name;
  return fail({ErrorKind::Command, T("notifications not delivered"), names, ""});
}

}  // namespace prometheus
