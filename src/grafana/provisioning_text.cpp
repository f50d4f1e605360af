#include "src/grafana/provisioning_text.h"

namespace grafana {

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

}  // namespace grafana
