#pragma once
// The catalogue dashboard that the detailed dashboard is built from: where it comes from, where
// a copy of it is kept, and what makes a text one.
#include <string>
#include <string_view>

#include "platform/disk.h"
#include "utils/error.h"

namespace grafana {

// One fixed revision: the copy kept below is never refreshed behind the administrator's back.
inline constexpr char kCatalogueDashboard[] = "https://grafana.com/api/dashboards/1860/revisions/33/download";
inline constexpr char kSourceCache[] = "/var/cache/tavi-monitoring/node-exporter-full-1860-r33.json";

// Nothing when text is a dashboard the carried panels fit into: a JSON object with a "panels"
// array and the template variables DS_PROMETHEUS, job and node; else what is wrong with it.
utils::Error CheckSourceDashboard(std::string_view text);

// Nothing when a kept copy (file) in its directory (dir) can be trusted: both root's, neither
// group- nor other-writable, so that no other user can have planted or changed it; else why not.
utils::Error UntrustedCache(const platform::TStat& file, const platform::TStat& dir);

// Downloads address into file (a single quoted word each). The download fails rather than
// hangs: 15 s to connect, at least 1 kB/s over any 30 s, 300 s in all; curl's error line is the
// command's output.
std::string DownloadCommand(const std::string& address, const std::string& file);

}  // namespace grafana
