#include "src/prometheus/notify_verdict.h"

#include <algorithm>

#include "utils/catalog.h"

namespace prometheus {

namespace {

// The last failure a line names for the integration, or null.
const TFailure* FailureOf(const TIntegration& integration, const std::vector<TFailure>& failures) {
  const TFailure* last = nullptr;
  for (const TFailure& failure : failures)
    if (failure.Receiver == integration.Receiver && failure.Integration == integration.Name()) last = &failure;
  return last;
}

size_t OfKind(const std::vector<TIntegration>& integrations, const std::string& kind) {
  return static_cast<size_t>(std::count_if(integrations.begin(), integrations.end(),
                                           [&](const TIntegration& i) { return i.Kind == kind; }));
}

TVerdict Judge(const TIntegration& integration, size_t ofKind, const TObservation& seen,
               const std::vector<std::string>& secrets) {
  TVerdict verdict{integration};
  if (const TFailure* failure = FailureOf(integration, seen.Failures)) {
    verdict.State = TDelivery::Failed;
    verdict.Reason = MaskSecrets(failure->Error, secrets);
    return verdict;
  }
  const auto counted = seen.Change.find(integration.Kind);
  if (counted == seen.Change.end()) return verdict;
  const TKindCounts& c = counted->second;
  const double n = static_cast<double>(ofKind);
  const bool attempted = c.Notifications >= n;
  const bool anyFailed = c.RequestsFailed > 0 || c.NotificationsFailed > 0;
  if (attempted && !anyFailed && c.Ended >= n) {
    verdict.State = TDelivery::Delivered;
  } else if (anyFailed && !seen.LogReadable) {
    verdict.State = TDelivery::Failed;
    verdict.Reason = Tf("Alertmanager counted a failed %s request; its journal, which says which and why, cannot be read",
                        integration.Kind);
  } else if (attempted && seen.Elapsed >= kTestGroupInterval + 1) {
    verdict.State = TDelivery::Delivered;
  }
  return verdict;
}

}  // namespace

std::vector<TVerdict> Verdicts(const std::vector<TIntegration>& integrations, const TObservation& seen,
                               const std::vector<std::string>& secrets) {
  std::vector<TVerdict> verdicts;
  for (const TIntegration& integration : integrations)
    verdicts.push_back(Judge(integration, OfKind(integrations, integration.Kind), seen, secrets));
  return verdicts;
}

bool AllIn(const std::vector<TVerdict>& verdicts) {
  return std::none_of(verdicts.begin(), verdicts.end(), [](const TVerdict& v) { return v.State == TDelivery::Pending; });
}

}  // namespace prometheus
