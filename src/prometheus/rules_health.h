#pragma once
// -status's checks of Prometheus's rules and alerts: the answers of the rules and alerts APIs
// read as they stream (the alerts that the rules API lists under each rule are passed over).
#include <string>
#include <vector>

#include "src/status/json_stream.h"
#include "src/status/keep.h"
#include "src/status/report.h"

namespace prometheus {

// One rule that does not evaluate: its name, health and Prometheus's error.
struct TBrokenRule {
  std::string Name, Health, Error;
};

// The rule groups of /api/v1/rules: the alerting rules of every group counted, and the tool's
// group (the last of that name) as far as -status reports it.
class TRulesReader : public status::TJsonReader {
 public:
  struct TGroup {
    std::string Name, File;
    int Rules = 0, Unevaluated = 0;
    std::vector<TBrokenRule> Broken;
    status::TKept BrokenKept;
  };
  int Alerting = 0;
  bool Found = false;
  TGroup Group;  // the tool's, where Found

 protected:
  void Open(const status::TJsonPath& path, bool array) override;
  void Value(const status::TJsonPath& path, const nlohmann::json& value) override;
  void Close(const status::TJsonPath& path) override;

 private:
  TGroup group_;
  TBrokenRule rule_;
  std::string type_;
};

// The firing alerts of /api/v1/alerts, counted, and as far as they are kept, with their labels
// (kLabelsAtMost of them, and alertname, severity and instance where they come later).
class TAlertsReader : public status::TJsonReader {
 public:
  struct TAlert {
    std::string State, ActiveAt;
    std::vector<std::pair<std::string, std::string>> Labels;
  };
  std::vector<TAlert> Firing;
  size_t Count = 0, Critical = 0;
  status::TKept FiringKept;

 protected:
  void Open(const status::TJsonPath& path, bool array) override;
  void Value(const status::TJsonPath& path, const nlohmann::json& value) override;
  void Close(const status::TJsonPath& path) override;

 private:
  TAlert alert_;
};

// The checks of what was read, or of why nothing was.
status::TCheck RulesCheck(const platform::TResult<TRulesReader*>& rules);
status::TCheck AlertsCheck(const platform::TResult<TAlertsReader*>& alerts);

}  // namespace prometheus
