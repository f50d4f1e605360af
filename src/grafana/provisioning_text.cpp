#include <vector>

#include "src/grafana/provisioning.h"

std::string DatasourceYaml() {
  return "\n"
         "apiVersion: 1\n"
         "\n"
         "datasources:\n"
         "  - name: 'Prometheus'\n"
         "    type: prometheus\n"
         "    access: proxy\n"
         "    url: http://localhost:9090\n"
         "    version: 1\n"
         "    editable: true\n";
}

std::string DashboardProviderYaml(const std::string& dataDir) {
  return "\n"
         "apiVersion: 1\n"
         "\n"
         "providers:\n"
         "  # <string> provider name, unique within this file\n"
         "  - name: 'Tavi dashboards'\n"
         "    # <int> organisation the dashboards belong to\n"
         "    orgId: 1\n"
         "    # <string> dashboard folder the files are shown in\n"
         "    folder: 'Tavi'\n"
         "    # <string> folder uid; empty lets Grafana choose one\n"
         "    folderUid: ''\n"
         "    # <string> provider kind: dashboards read from files\n"
         "    type: file\n"
         "    # <bool> forbid deleting these dashboards in the web interface\n"
         "    disableDeletion: false\n"
         "    # <int> seconds between two scans of the dashboard files\n"
         "    updateIntervalSeconds: 6\n"
         "    # <bool> let changes made in the web interface be saved\n"
         "    allowUiUpdates: true\n"
         "    options:\n"
         "      path: " + dataDir + "/dashboards\n"
         "      foldersFromFilesStructure: true\n";
}

std::string CleanPath(const std::string& path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (rooted) continue;  // nothing above the root
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  return out.empty() ? "." : out;
}

std::string ParentDir(const std::string& path) {
  auto slash = path.rfind('/');
  return CleanPath(slash == std::string::npos ? "" : path.substr(0, slash + 1));
}
