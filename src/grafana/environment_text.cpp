#include "src/grafana/environment_text.h"

#include <re2/re2.h>

#include <algorithm>
#include <utility>

#include "platform/environment_file.h"
#include "utils/path.h"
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

std::map<std::string, std::string> ParseEnvironmentFile(const std::string& text) {
  std::map<std::string, std::string> last;
  for (auto& [key, value] : platform::ReadEnvironmentFile(text)) last[key] = std::move(value);
  return last;
}

TEnvironmentValues ParseGrafanaEnvironment(const std::string& envText) {
  TEnvironmentValues out{DefaultGrafanaDirs(), {}};
  const std::map<std::string, std::string> vars = ParseEnvironmentFile(envText);
  struct Field { const char* Key; std::string* Value; };
  // GRAFANA_HOME first: the other two may be relative to it.
  const Field fields[] = {{"GRAFANA_HOME", &out.Dirs.GrafanaHome},
                          {"DATA_DIR", &out.Dirs.DataDir},
                          {"PROVISIONING_CFG_DIR", &out.Dirs.ProvisioningCfgDir}};
  for (const auto& f : fields) {
    auto it = vars.find(f.Key);
    if (it == vars.end() || it->second.empty()) {
      out.Defaulted.emplace_back(f.Key, *f.Value);
      continue;
    }
    *f.Value = it->second;
    if (!f.Value->starts_with('/')) {
      const std::string base = f.Value == &out.Dirs.GrafanaHome ? "" : out.Dirs.GrafanaHome;
      *f.Value = utils::CleanPath(base + "/" + *f.Value);
    }
  }
  // Reported in the order of the file's usual layout.
  std::stable_sort(out.Defaulted.begin(), out.Defaulted.end(), [](const auto& a, const auto& b) {
    auto rank = [](const std::string& key) { return key == "DATA_DIR" ? 0 : key == "GRAFANA_HOME" ? 1 : 2; };
    return rank(a.first) < rank(b.first);
  });
  return out;
}

}  // namespace grafana
