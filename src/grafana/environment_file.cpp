#include "src/grafana/environment_file.h"

#include <re2/re2.h>

#include "utils/text.h"

namespace grafana {

TGrafanaDirs DefaultGrafanaDirs() { return {kDefaultDataDir, kDefaultGrafanaHome, kDefaultProvisioningDir}; }

std::string SettingValue(const std::string& text, const std::string& key) {
  RE2 line("(?m)^[ \\t]*" + RE2::QuoteMeta(key) + "=(.*)$");
  std::string value;
  if (!RE2::PartialMatch(text, line, &value)) return "";
  return std::string(utils::Unquote(utils::TrimBlanks(value)));
}

std::string EnvironmentFilePath(const std::string& unitText) {
  std::string path = SettingValue(unitText, "EnvironmentFile");
  if (!path.empty() && path.front() == '-') path = std::string(utils::Unquote(path.substr(1)));
  return path;
}

TEnvironmentValues ParseGrafanaEnvironment(const std::string& envText) {
  TEnvironmentValues out{DefaultGrafanaDirs(), {}};
  struct Field { const char* Key; std::string* Value; };
  const Field fields[] = {{"DATA_DIR", &out.Dirs.DataDir},
                          {"GRAFANA_HOME", &out.Dirs.GrafanaHome},
                          {"PROVISIONING_CFG_DIR", &out.Dirs.ProvisioningCfgDir}};
  for (const auto& f : fields) {
    std::string value = SettingValue(envText, f.Key);
    if (value.empty())
      out.Defaulted.emplace_back(f.Key, *f.Value);
    else
      *f.Value = value;
  }
  return out;
}

}  // namespace grafana
