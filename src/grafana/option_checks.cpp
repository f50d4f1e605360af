#include "src/grafana/option_checks.h"

#include <algorithm>

#include "platform/http.h"
#include "src/refusal.h"
#include "utils/catalog.h"

namespace grafana {

platform::TResult<TSettings> CheckOptions(const TOptions& options, Mode mode) {
  TSettings settings;
  const std::string& url = options.Datasource;
  if (url.empty()) return settings;
  if (mode != Mode::Configure) return settings;
  // The URL goes into YAML and into log lines as it stands.
  const bool plain = std::all_of(url.begin(), url.end(), [](unsigned char c) {
    return c > ' ' && c < 0x7f && c != '"' && c != '\\' && c != '\'';
  });
  const auto parts = platform::ParseHttpUrl(url);
  if (!parts || !plain) {
    return Refused(T("not a data source URL"), "-datasource", url,
                   T("an http or https URL that answers Prometheus's queries, such as http://HOST:8428"));
  }
  if (parts->Credentials) return Refused(T("no user or password in the URL"), "-datasource", url);
  if (parts->Extras) return Refused(T("no query or fragment in the URL"), "-datasource", url);
  settings.DatasourceUrl = url;
  return settings;
}

platform::TResult<> RefuseOptions(const TOptions& options) {
  if (!options.Datasource.empty()) return Refused(T("goes only with -c g"), "-datasource", options.Datasource);
  return {};
}

}  // namespace grafana
