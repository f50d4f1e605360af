#pragma once
// The address of Grafana's home dashboard as others reach it, for a link in a notification.
#include <string>
#include <string_view>

namespace grafana {

// [server] root_url of grafana.ini's text, its %(protocol)s, %(domain)s and %(http_port)s filled
// in as Grafana fills them; without one, Grafana's own default with this host's name for the
// domain that Grafana would call localhost.
std::string HomeLink(std::string_view ini, const std::string& hostName);

}  // namespace grafana
