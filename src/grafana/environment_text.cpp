#include <re2/re2.h>

#include "src/grafana/environment.h"

namespace {

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r";
  auto b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

std::string Unquote(const std::string& s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

TGrafanaDirs DefaultGrafanaDirs() { return {kDefaultDataDir, kDefaultGrafanaHome, kDefaultProvisioningDir}; }

std::string SettingValue(const std::string& text, const std::string& key) {
  RE2 line("(?m)^[ \\t]*" + RE2::QuoteMeta(key) + "=(.*)$");
  std::string value;
  if (!RE2::PartialMatch(text, line, &value)) return "";
  return Unquote(Trim(value));
}

std::string EnvironmentFilePath(const std::string& unitText) {
  std::string path = SettingValue(unitText, "EnvironmentFile");
  if (!path.empty() && path.front() == '-') path = Unquote(path.substr(1));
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
