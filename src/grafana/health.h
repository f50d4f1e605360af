#pragma once
// Grafana's health, for -status: its unit, its own health answer, the provisioned data source and the two
// dashboards the tool installs, and whether the data source's URL answers as Prometheus.
#include <cstdint>
#include <map>
#include <string>

#include "src/status/host.h"
#include "src/status/report.h"

namespace grafana {

inline constexpr char kGrafanaConfig[] = "/etc/grafana/grafana.ini";
inline constexpr int kGrafanaPort = 3000;
// Larger dashboard or data source files are no file the tool wrote.
inline constexpr uint64_t kMaxFileBytes = 64u << 20;

// Grafana's loopback URL from its ini text ([server] protocol and http_port) and the
// environment file's GF_SERVER_* overrides: http://127.0.0.1:3000 by default.
std::string GrafanaUrl(const std::string& iniText, const std::map<std::string, std::string>& environment);

status::TSection GrafanaHealth(status::TStatusHost& host);

}  // namespace grafana
