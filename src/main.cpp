// tavi-monitoring: configures or unconfigures the node exporter, Prometheus and Grafana.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "logging/logger.h"
#include "platform/commands.h"
#include "platform/real_disk.h"
#include "src/option_checks.h"
#include "src/run.h"
#include "src/startup.h"
#include "utils/catalog.h"
#include "utils/host.h"
#include "utils/options.h"

int main(int argc, char** argv) {
  // A closed output pipe or a file-size limit turns into failed writes that the run reports (or,
  // for log lines, drops) instead of killing it half way; outside commands get both back.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  const std::string invocation = argc > 0 ? argv[0] : "tavi-monitoring";
  const std::string program = ProgramName(invocation);
  const std::string banner = VersionBanner(program, TAVI_VERSION);
  const std::string title = Title();

  // Set up before the options, so that their help texts come in the user's language too.
  utils::SetupCatalog("/usr/share/locale", Language(std::getenv("LANG")), LastComponent(invocation));

  const TOptions defaults;
  TOptions options;
  utils::TOptionSet flags(invocation);
  flags.Text("ll", &options.LogLevel, defaults.LogLevel, T("run with log level"));
  flags.Text("c", &options.Configure, "", T("run configure (n[ode-exporter]|p[rometheus]|g[rafana])"));
  flags.Text("u", &options.Unconfigure, "", T("run unconfigure (n[ode-exporter]|p[rometheus]|g[rafana])"));
  // The default is computed on every run; the lookup's error only leaves it empty.
  flags.Text("n", &options.Network, DefaultNetwork(utils::ResolveHostIp().first),
             T("set the network to search for nodes (default: this host's /24 network; "
               "empty, so nothing is scanned, when the host has no IPv4 address)"));
  flags.Text("p", &options.Port, defaults.Port, T("set the port to search for nodes"));
  flags.Text("f", &options.SettingsFile, "", T("specify a file with settings for searching nodes"));
  flags.Bool("version", &options.Version, false, T("print version info"));
  flags.Bool("diff", &options.Diff, false, T("show what -c/-u would change; change nothing"));
  flags.Text("wait", &options.Wait, defaults.Wait, T("how long a started unit may take to come up"));
  flags.Text("settle", &options.Settle, defaults.Settle, T("how long a started unit must then stay up"));

  std::string complaint;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  switch (flags.Parse(args, complaint)) {
    case utils::TOptionSet::Result::Ok: break;
    case utils::TOptionSet::Result::Help: std::cerr << complaint; return 0;
    case utils::TOptionSet::Result::Bad: std::cerr << complaint; return 2;
  }

  if (options.Version) {
    std::cout << banner << "\n";
    return 0;
  }

  platform::TRealDisk disk;
  platform::TChangeSet changes(disk, platform::Backups::Kept);
  const TResult<TRunPlan> plan = CheckOptions(options, disk);

  static logging::TlogInit settings;
  settings.Verbose = true;
  // A rejected option is logged at the default threshold: a bad -ll names no threshold.
  settings.LogLevel = plan ? plan->LogLevel : defaults.LogLevel;
  settings.Fd = -1;
  // Under -diff standard output carries only the report.
  settings.TermFd = options.Diff ? 2 : 1;
  logging::New(settings);
  if (!plan) return EndRun(plan.error(), changes);

  platform::TChangeSet scratch(disk);
  platform::TShellCommands commands(platform::TlogShell{"bash"});
  const TRunResult result = Run(*plan, title, {changes, commands, plan->Timing}, {scratch, commands});
  std::cout << result.Report << std::flush;
  return result.ExitStatus;
}
