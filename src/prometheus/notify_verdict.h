#pragma once
// The verdict of -notify-test for each integration of the tool's receiver, from what Alertmanager
// tells after the test alert was posted: its counters, which are by kind only and count a given-up
// notification only one group interval after the attempt but every failed request at once, and
// its log lines, which name the receiver and the integration ("webhook[1]") of each failure.
// "Delivered" means handed over with no failure counted or logged: a mail server that takes the
// message and then refuses it is not seen.
#include <string>
#include <vector>

#include "src/prometheus/alertmanager_counters.h"
#include "src/prometheus/alertmanager_log.h"
#include "src/prometheus/alertmanager_routing.h"

namespace prometheus {

// The test route's group interval: a failure of a try shows long before it has passed.
inline constexpr double kTestGroupInterval = 10;

enum class TDelivery { Pending, Delivered, Failed };

struct TVerdict {
  TIntegration Integration;
  TDelivery State = TDelivery::Pending;
  std::string Reason;  // Alertmanager's words for a failure, secrets masked
};

// What was seen since the test alert was posted.
struct TObservation {
  TCounters Change;                // the counters' rise since just before the post
  std::vector<TFailure> Failures;  // of the log since the post
  bool LogReadable = true;         // the journal could be read
  double Elapsed = 0;              // seconds since the post
};

// Each integration's verdict so far. An integration a log line names as failed has failed. One
// whose kind counted every ended try of its attempt as a success is delivered; so is one whose kind was
// attempted, where no line names it once the group interval has passed (another receiver's
// failure of the same kind). Without the log, a kind that counted a failed request fails all of
// its integrations, since the counters cannot tell which.
std::vector<TVerdict> Verdicts(const std::vector<TIntegration>& integrations, const TObservation& seen,
                               const std::vector<std::string>& secrets);

// Whether every verdict is in (none pending).
bool AllIn(const std::vector<TVerdict>& verdicts);

}  // namespace prometheus
