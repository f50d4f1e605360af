#include "src/grafana/provisioning_text.h"

#include <yaml-cpp/yaml.h>

namespace grafana {

std::string DatasourceUrl(const std::string& text) {
  try {
    const YAML::Node doc = YAML::Load(text);
    if (!doc.IsMap() || !doc["datasources"] || !doc["datasources"].IsSequence()) return "";
    for (const YAML::Node& source : doc["datasources"]) {
      if (source.IsMap() && source["name"] && source["name"].Scalar() == "Prometheus" && source["url"] &&
          source["url"].IsScalar()) {
        return source["url"].Scalar();
      }
    }
  } catch (const YAML::Exception&) {
    // A file that is not YAML holds no URL to keep: the run writes it anew.
  }
  return "";
}

std::string DatasourceYaml(const std::string& url) {
  return "\n"
         "apiVersion: 1\n"
         "\n"
         "datasources:\n"
         "  - name: 'Prometheus'\n"
         "    type: prometheus\n"
         "    access: proxy\n"
         "    url: " + url + "\n"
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
