#include "src/grafana/merge.h"
#include "utils/quote.h"

std::string MergeFilter() {
  return ".panels |= map(if .type == \"gauge\" then . * {fieldConfig: {defaults: {decimals: 1}}} else . end) |\n"
         "\t.panels = $dmi + (.panels[:12] | map(.gridPos.y = (.gridPos.y+4))) + $warn + $users + $proc + $devices"
         " + (.panels[12:] | map(.gridPos.y = (.gridPos.y+8)))";
}

std::string MergeScript(const std::string& address, const std::string& assetsDir, const std::string& dataDir) {
  auto asset = [&](const char* name) { return ShellQuote(assetsDir + "/" + name); };
  const std::string dashboard = dataDir + "/dashboards/DetailedNodesMetrics.json";
  // jq writes beside the dashboard; a failed download or filter leaves the earlier dashboard alone.
  return "#!/bin/bash\n"
         "set -o pipefail\n"
         "dashboard=" + ShellQuote(dashboard) + "\n"
         "partial=" + ShellQuote(dataDir + "/dashboards/.DetailedNodesMetrics.json.part") + "\n"
         "curl --fail " + ShellQuote(address) + " | jq \\\n"
         "\t--slurpfile\theader\t" + asset("header.json") + " \\\n"
         "\t--slurpfile\tdmi\t" + asset("DMI_info.json") + " \\\n"
         "\t--slurpfile\twarn\t" + asset("Warnings_n_Errors.json") + " \\\n"
         "\t--slurpfile\tusers\t" + asset("Users.json") + " \\\n"
         "\t--slurpfile\tproc\t" + asset("Active_System_Process.json") + " \\\n"
         "\t--slurpfile\tdevices " + asset("List_Devices.json") + " \\\n"
         "\t'" + MergeFilter() + "' >\"$partial\" &&\n"
         "\tmv -f \"$partial\" \"$dashboard\" || { status=$?; rm -f \"$partial\"; exit \"$status\"; }\n";
}

std::string MergeCommand(const std::string& scriptPath) {
  const std::string script = ShellQuote(scriptPath);
  return "chmod +x " + script + "; " + script;
}
