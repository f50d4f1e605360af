#pragma once
// The catalogue dashboard that the detailed dashboard is built from: where it comes from, where
// a copy of it is kept, and what makes a text one.
#include <string>
#include <string_view>

#include "platform/command.h"
#include "platform/disk.h"
#include "platform/error.h"

namespace grafana {

// One fixed revision: the copy kept below is never refreshed behind the administrator's back.
inline constexpr char kCatalogueDashboard[] = "https://grafana.com/api/dashboards/1860/revisions/33/download";
inline constexpr char kSourceCache[] = "/var/cache/tavi-monitoring/node-exporter-full-1860-r33.json";

// Succeeds when text is a dashboard the carried panels fit into: a JSON object with a "panels"
// array and the template variables DS_PROMETHEUS, job and node; else says what is wrong with it.
platform::TResult<> CheckSourceDashboard(std::string_view text);

// Succeeds when a kept copy (file) in its directory (dir) can be trusted: both root's, neither
// group- nor other-writable, so that no other user can have planted or changed it; else says
// why not.
platform::TResult<> TrustedCache(const platform::TStat& file, const platform::TStat& dir);

namespace curl {
// Downloads address into file. The download fails rather than hangs: 15 s to connect, at least
// 1 kB/s over any 30 s, 300 s in all; curl's error line is the command's output.
platform::TCommand Download(const std::string& address, const std::string& file);
}  // namespace curl

}  // namespace grafana
