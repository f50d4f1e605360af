#pragma once
// Where Alertmanager's configuration sends an alert: its routing tree walked as Alertmanager
// walks it (matchers, match, match_re, continue, receivers inherited), and the integrations of
// each receiver as Alertmanager's log names them ("email[0]").
#include <yaml-cpp/yaml.h>

#include <map>
#include <string>
#include <vector>

namespace prometheus {

using TLabels = std::map<std::string, std::string>;

struct TIntegration {
  std::string Receiver;
  std::string Kind;  // "email", "webhook", "telegram", "pagerduty", ...
  size_t Index = 0;  // among the receiver's integrations of its kind
  std::string Destination;  // the address, URL or chat id; "" for kinds without one
  bool Example = false;     // a placeholder of an example file (example.org, <team-X-key>)
  std::string Name() const { return Kind + "[" + std::to_string(Index) + "]"; }
};

// The receivers an alert with labels reaches, in the order its routes send it, each once.
std::vector<std::string> ReceiversFor(const YAML::Node& root, const TLabels& labels);

// The integrations of a receiver, kind by kind in the order of the file.
std::vector<TIntegration> IntegrationsOf(const YAML::Node& root, const std::string& receiver);

// The secrets a log line of Alertmanager may hold: the bot tokens of the file.
std::vector<std::string> LoggedSecrets(const YAML::Node& root);

// Whether a matcher ("origin=\"tavi-monitoring\"", "severity=~warning|info", a list of them in
// braces) holds for labels; a matcher that does not parse never does.
bool MatchersHold(const std::string& matchers, const TLabels& labels);

}  // namespace prometheus
