#pragma once
// Reading Grafana's directories out of its unit and environment file texts.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "src/grafana/paths.h"

namespace grafana {

// Grafana's unit as the distribution's package names it, else as Grafana's own package does.
inline constexpr const char* kGrafanaUnits[] = {"grafana.service", "grafana-server.service"};
inline constexpr char kDefaultDataDir[] = "/var/lib/grafana";
inline constexpr char kDefaultGrafanaHome[] = "/usr/share/grafana";
inline constexpr char kDefaultProvisioningDir[] = "/etc/grafana/provisioning";

TGrafanaDirs DefaultGrafanaDirs();

// Value of the first line that starts (after blanks) with KEY=, trimmed and without one pair of
// surrounding quotes; "" when no line sets the key. Comments and longer keys never count.
std::string SettingValue(const std::string& text, const std::string& key);

// The environment file the unit names; systemd's "ignore if missing" prefix "-" is dropped.
std::string EnvironmentFilePath(const std::string& unitText);

// The variables an environment file sets, read as systemd reads an EnvironmentFile=
// (platform::ReadEnvironmentFile); a key that is set twice keeps its last value.
std::map<std::string, std::string> ParseEnvironmentFile(const std::string& text);

struct TEnvironmentValues {
  TGrafanaDirs Dirs;
  // (key, default) of every key that was missing or empty and took its default
  std::vector<std::pair<std::string, std::string>> Defaulted;
};

// DATA_DIR, GRAFANA_HOME and PROVISIONING_CFG_DIR from an environment file's text. A relative
// directory is taken as Grafana takes it: below GRAFANA_HOME, its working directory (a relative
// GRAFANA_HOME below "/", where systemd starts a service).
TEnvironmentValues ParseGrafanaEnvironment(const std::string& envText);

}  // namespace grafana
