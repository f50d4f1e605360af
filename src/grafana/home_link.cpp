#include "src/grafana/home_link.h"

#include "src/grafana/health.h"
#include "src/grafana/ini_text.h"

namespace grafana {

std::string HomeLink(std::string_view ini, const std::string& hostName) {
  std::string protocol = IniValue(ini, "server", "protocol").value_or("");
  std::string domain = IniValue(ini, "server", "domain").value_or("");
  std::string port = IniValue(ini, "server", "http_port").value_or("");
  if (protocol.empty() || protocol == "socket") protocol = "http";
  if (protocol == "h2") protocol = "https";
  if (domain.empty() || domain == "localhost") domain = hostName;
  if (port.empty()) port = std::to_string(kGrafanaPort);
  std::string url = IniValue(ini, "server", "root_url").value_or("");
  if (url.empty()) url = "%(protocol)s://%(domain)s:%(http_port)s/";
  for (const auto& [name, value] : {std::pair{"%(protocol)s", &protocol}, std::pair{"%(domain)s", &domain},
                                    std::pair{"%(http_port)s", &port}}) {
    for (size_t at = url.find(name); at != std::string::npos; at = url.find(name, at + value->size()))
      url.replace(at, std::string_view(name).size(), *value);
  }
  return url;
}

}  // namespace grafana
