#pragma once
// Alertmanager's log lines (logfmt, as its journal holds them) about notifications that failed.
// Every line reaches the journal at priority 6, whatever its level: the level is read from the
// line. A failed attempt is logged at once ("Notify attempt failed", with receiver= and
// integration=); when the retries give up, one error line names each integration inside its
// err= ("tavi-monitoring/webhook[0]: notify retry canceled after 7 attempts: ...").
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace prometheus {

// The key=value pairs of a logfmt line, in order; a quoted value unescaped.
std::vector<std::pair<std::string, std::string>> ParseLogfmt(std::string_view line);

// One failure of one integration.
struct TFailure {
  std::string Receiver;     // "tavi-monitoring"
  std::string Integration;  // "webhook[0]": the kind and its index in the receiver
  std::string Error;        // Alertmanager's words, without its retry count
  double At = 0;            // seconds since the epoch, from the line's ts=; 0 where it has none
  bool GaveUp = false;      // the retries ended (or the error cannot be retried)
};

// The failures a line tells of: none for any other line.
std::vector<TFailure> FailuresOf(std::string_view line);

// The failures of lines (the journal's text, a line each) at or after since.
std::vector<TFailure> FailuresSince(std::string_view lines, double since);

// text with every secret (a bot token, which Telegram's URL carries) shown as <secret>; also any
// "/bot<token>/" of a URL, whichever token it holds.
std::string MaskSecrets(std::string text, const std::vector<std::string>& secrets);

// Seconds since the epoch of an RFC 3339 time as Alertmanager writes it (2026-12-18T00:56:41.819Z).
std::optional<double> ParseLogTime(const std::string& text);

}  // namespace prometheus
