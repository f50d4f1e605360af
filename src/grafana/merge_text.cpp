#include "src/grafana/merge_text.h"

namespace grafana {

std::string MergeFilter() {
  return ".panels |= map(if .type == \"gauge\" then . * {fieldConfig: {defaults: {decimals: 1}}} else . end) |\n"
         "\t.panels = $dmi + (.panels[:12] | map(.gridPos.y = (.gridPos.y+4))) + $warn + $users + $proc + $devices"
         " + (.panels[12:] | map(.gridPos.y = (.gridPos.y+8)))";
}

std::string MergeScript() {
  auto asset = [](const char* name) { return "\"$dir/" + std::string(name) + "\""; };
  return "#!/bin/bash\n"
         "dir=$1\n"
         "jq \\\n"
         "\t--slurpfile\theader\t" + asset("header.json") + " \\\n"
         "\t--slurpfile\tdmi\t" + asset("DMI_info.json") + " \\\n"
         "\t--slurpfile\twarn\t" + asset("Warnings_n_Errors.json") + " \\\n"
         "\t--slurpfile\tusers\t" + asset("Users.json") + " \\\n"
         "\t--slurpfile\tproc\t" + asset("Active_System_Process.json") + " \\\n"
         "\t--slurpfile\tdevices " + asset("List_Devices.json") + " \\\n"
         "\t'" + MergeFilter() + "' " + asset(kSourceName) + " >" + asset(kMergedName) + "\n";
}

namespace bash {

platform::TCommand Script(const std::string& scriptPath, const std::vector<std::string>& arguments) {
  platform::TCommand command{{"bash", scriptPath}};
  command.Argv.insert(command.Argv.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace bash

}  // namespace grafana
