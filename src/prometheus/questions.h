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

inline constexpr size_t kReadyAtMost = 64u << 10;
inline constexpr size_t kRuntimeAtMost = 64u << 10;
inline constexpr size_t kTargetsAtMost = 32u << 20;
inline constexpr size_t kRulesAtMost = 32u << 20;
inline constexpr size_t kAlertsAtMost = 32u << 20;
inline constexpr size_t kAlertmanagersAtMost = 1u << 20;
inline constexpr size_t kLookBackAtMost = 8u << 20;

}  // namespace prometheus
