#pragma once
// What -status asks Prometheus, and the largest answer it takes of each. The bounds are what
// Debian's Prometheus 2.42 answers at 20,000 targets (twice what one server carries: all of
// them down, NodeDown firing for each, every one seen up within the look-back), with room to
// spare; bench/status_scale.py measures them (README, -status).
#include <cstddef>

namespace prometheus {

inline constexpr char kReadyPath[] = "/-/ready";
inline constexpr char kRuntimePath[] = "/api/v1/status/runtimeinfo";
inline constexpr char kTargetsPath[] = "/api/v1/targets?state=active";
inline constexpr char kRulesPath[] = "/api/v1/rules";
inline constexpr char kAlertsPath[] = "/api/v1/alerts";
inline constexpr char kAlertmanagersPath[] = "/api/v1/alertmanagers";
inline constexpr char kQueryPath[] = "/api/v1/query?query=";

// Measured at 20,010 targets (bench/status_scale.py --size 20000, phase down), rounded up to
// the next power of two: 28 bytes, 278 bytes, 13.6 MB, 6.9 MB, 6.9 MB, 80 bytes, 2.0 MB.
inline constexpr size_t kReadyAtMost = 64u << 10;
inline constexpr size_t kRuntimeAtMost = 64u << 10;
inline constexpr size_t kTargetsAtMost = 16u << 20;
inline constexpr size_t kRulesAtMost = 8u << 20;
inline constexpr size_t kAlertsAtMost = 8u << 20;
inline constexpr size_t kAlertmanagersAtMost = 1u << 20;
inline constexpr size_t kLookBackAtMost = 4u << 20;
// Alertmanager's own /metrics, read for its notification counters: a few tens of kB whatever
// the number of targets.
inline constexpr size_t kAlertmanagerMetricsAtMost = 4u << 20;

}  // namespace prometheus
