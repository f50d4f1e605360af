#include "src/grafana/health.h"

#include <yaml-cpp/yaml.h>

#include "src/grafana/environment_text.h"
#include "src/grafana/ini_text.h"
#include "src/grafana/section.h"
#include "src/status/http_json.h"
#include "src/status/unit_check.h"
#include "utils/catalog.h"
#include "utils/text.h"

namespace grafana {

namespace {

using nlohmann::json;
using status::CheckState;
using status::GetJson;
using status::InstalledUnit;
using status::TCheck;
using status::Text;
using status::TSection;
using status::TStatusHost;
using status::UnitCheck;

struct TGrafanaPlace {
  TGrafanaDirs Dirs = DefaultGrafanaDirs();
  std::string Url;
};

// A file of the tool's, read whole when it is a regular file of sane size.
platform::TResult<std::string> ReadSmall(TStatusHost& host, const std::string& path) {
  TRY_VALUE(const platform::TStat st, host.Disk.Stat(path));
  const auto refused = [](std::string why) { return platform::Fail(platform::ErrorKind::ReadFile, std::move(why)); };
  if (st.Type == platform::Kind::Absent) return refused(T("missing"));
  if (st.Type != platform::Kind::File) return refused(T("not a regular file"));
  if (st.Size > kMaxFileBytes) return refused(T("larger than any file the tool writes"));
  return host.Disk.Read(path);
}

// Directories and URL as the installed unit and its environment file give them.
TGrafanaPlace FindPlace(TStatusHost& host, const std::string& unit) {
  TGrafanaPlace place;
  std::map<std::string, std::string> environment;
  if (const auto unitText = ReadSmall(host, "/lib/systemd/system/" + unit)) {
    const std::string envPath = EnvironmentFilePath(*unitText);
    std::optional<std::string> envText;
    if (!envPath.empty()) {
      if (auto read = ReadSmall(host, envPath)) envText = std::move(*read);
    }
    if (envText) {
      place.Dirs = ParseGrafanaEnvironment(*envText).Dirs;
      environment = ParseEnvironmentFile(*envText);
    }
  }
  const std::string iniPath = environment.count("CONF_FILE") && !environment["CONF_FILE"].empty()
                                  ? environment["CONF_FILE"]
                                  : std::string(kGrafanaConfig);
  place.Url = GrafanaUrl(ReadSmall(host, iniPath).value_or(""), environment);
  return place;
}

TCheck HealthCheck(TStatusHost& host, const std::string& base) {
  const std::string url = base + "/api/health";
  const auto answer = GetJson(host.Http, {url, status::kSmallAnswer});
  TCheck check{"health", CheckState::Ok, ""};
  check.Details = {{"url", url}};
  if (!answer) {
    check.State = CheckState::Fail;
    check.Text = T("Grafana does not answer") + ": " + answer.error().Text();
    return check;
  }
  const json& doc = *answer;
  const std::string database = Text(doc, "database"), version = Text(doc, "version");
  check.Details["database"] = database;
  check.Details["version"] = version;
  if (database != "ok") {
    check.State = CheckState::Fail;
    check.Text = Tf("Grafana's health check fails: database %s", database.empty() ? "?" : database);
  } else {
    check.Text = T("Grafana is healthy") + (version.empty() ? "" : " (" + version + ")");
  }
  return check;
}

// The data source file: present, YAML, with a Prometheus data source whose URL is returned.
TCheck DatasourceFileCheck(TStatusHost& host, const std::string& path, std::string& url) {
  TCheck check{"datasource_file", CheckState::Fail, ""};
  check.Details = {{"path", path}};
  const auto read = ReadSmall(host, path);
  if (!read) {
    check.Text = T("data source file") + " " + path + ": " + read.error().Text();
    return check;
  }
  const std::string& text = *read;
  try {
    const YAML::Node doc = YAML::Load(text);
    for (const YAML::Node& source : doc["datasources"]) {
      if (source["type"] && source["type"].as<std::string>() == "prometheus" && source["url"]) {
        url = source["url"].as<std::string>();
        break;
      }
    }
  } catch (const YAML::Exception& e) {
    check.Text = T("data source file") + " " + path + ": " + T("not valid YAML") + ": " + e.what();
    return check;
  }
  if (url.empty()) {
    check.Text = T("data source file") + " " + path + ": " + T("no Prometheus data source with a URL");
    return check;
  }
  check.State = CheckState::Ok;
  check.Text = T("data source file present") + ": " + path;
  check.Details["url"] = url;
  return check;
}

// The data source answers a query as Prometheus does: Prometheus on this host, or any store with
// Prometheus's query API. A URL elsewhere (the central store -datasource gave) is the one
// question of -status that leaves loopback, asked at exactly that address.
TCheck DatasourceUrlCheck(TStatusHost& host, const std::string& url) {
  TCheck check{"datasource", CheckState::Ok, ""};
  check.Details = {{"url", url}};
  std::string query = url;
  while (!query.empty() && query.back() == '/') query.pop_back();
  query += "/api/v1/query?query=" + status::QueryEscape("vector(1)");
  const platform::THttpQuestion question{query, status::kSmallAnswer, {}, {}, !platform::IsLoopbackUrl(url)};
  const auto data = status::GetPrometheusData(host.Http, question);
  if (!data) {
    const std::string why = data.error().Text();
    check.State = CheckState::Fail;
    check.Text = Tf("the data source %s does not answer as Prometheus", url) + ": " + why;
  } else {
    check.Text = Tf("the data source %s answers as Prometheus", url);
  }
  return check;
}

// A dashboard file: present and a JSON object with panels.
TCheck DashboardCheck(TStatusHost& host, const char* id, const std::string& path) {
  TCheck check{id, CheckState::Fail, ""};
  check.Details = {{"path", path}};
  const auto read = ReadSmall(host, path);
  if (!read) {
    check.Text = T("dashboard") + " " + path + ": " + read.error().Text();
    return check;
  }
  const std::string& text = *read;
  json::parser_callback_t none = nullptr;
  const json doc = json::parse(text, none, false);
  if (doc.is_discarded()) {
    check.Text = T("dashboard") + " " + path + ": " + T("not valid JSON");
  } else if (!doc.is_object() || !doc.contains("panels") || !doc["panels"].is_array()) {
    check.Text = T("dashboard") + " " + path + ": " + T("no dashboard (no panels)");
  } else {
    check.State = CheckState::Ok;
    check.Text = T("dashboard present") + ": " + path;
  }
  return check;
}

}  // namespace

std::string GrafanaUrl(const std::string& iniText, const std::map<std::string, std::string>& environment) {
  std::string protocol = IniValue(iniText, "server", "protocol").value_or("");
  std::string port = IniValue(iniText, "server", "http_port").value_or("");
  if (protocol.empty()) protocol = "http";
  if (port.empty()) port = std::to_string(kGrafanaPort);
  auto env = [&](const char* key, std::string& value) {
    auto it = environment.find(key);
    if (it != environment.end() && !it->second.empty()) value = it->second;
  };
  env("GF_SERVER_PROTOCOL", protocol);
  env("GF_SERVER_HTTP_PORT", port);
  // Only a port number goes into the URL: anything else in the file is no port.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
    port = std::to_string(kGrafanaPort);
  // Grafana's h2 and socket protocols are not asked; h2 speaks TLS like https.
  const std::string scheme = protocol == "https" || protocol == "h2" ? "https" : "http";
  return scheme + "://127.0.0.1:" + port;
}

TSection GrafanaHealth(TStatusHost& host) {
  TSection section{kSectionName, T("Grafana")};
  const std::string unit = InstalledUnit(host, {kGrafanaUnits[0], kGrafanaUnits[1]});
  if (unit.empty()) {
    section.Installed = false;
    section.Checks.push_back({"installed", CheckState::Skip, T("not installed")});
    return section;
  }
  section.Checks.push_back(UnitCheck(host, unit));
  const TGrafanaPlace place = FindPlace(host, unit);
  section.Checks.push_back(HealthCheck(host, place.Url));
  std::string url;
  section.Checks.push_back(DatasourceFileCheck(host, place.Dirs.ProvisioningCfgDir + "/datasources/tavi.yaml", url));
  const std::string dashboards = place.Dirs.DataDir + "/dashboards/";
  section.Checks.push_back(DashboardCheck(host, "dashboard_averaged", dashboards + "AveragedNodesMetrics.json"));
  section.Checks.push_back(DashboardCheck(host, "dashboard_detailed", dashboards + "DetailedNodesMetrics.json"));
  if (url.empty()) {
    section.Checks.push_back({"datasource", CheckState::Skip, T("not checked: no data source URL")});
  } else {
    section.Checks.push_back(DatasourceUrlCheck(host, url));
  }
  return section;
}

}  // namespace grafana
