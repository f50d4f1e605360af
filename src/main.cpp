// tavi-monitoring: configures or unconfigures the node exporter, Prometheus and Grafana.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "logging/logger.h"
#include "platform/commands.h"
#include "platform/real_disk.h"
#include "src/run.h"
#include "src/section.h"
#include "src/startup.h"
#include "src/status/command.h"
#include "utils/catalog.h"
#include "utils/duration.h"
#include "utils/host.h"
#include "utils/options.h"
#include "utils/quote.h"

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

  TOptions options;
  utils::TOptionSet flags(invocation);
  flags.Text("ll", &options.LogLevel, "info", T("run with log level"));
  flags.Text("c", &options.Configure, "", T("run configure (n[ode-exporter]|p[rometheus]|g[rafana])"));
  flags.Text("u", &options.Unconfigure, "", T("run unconfigure (n[ode-exporter]|p[rometheus]|g[rafana])"));
  // The default is computed on every run; the lookup's error only leaves it empty.
  flags.Text("n", &options.Network, DefaultNetwork(utils::ResolveHostIp().first),
             T("set the network to search for nodes (default: this host's /24 network; "
               "empty, so nothing is scanned, when the host has no IPv4 address)"));
  flags.Text("p", &options.Port, "9100", T("set the port to search for nodes"));
  flags.Text("f", &options.SettingsFile, "", T("specify a file with settings for searching nodes"));
  flags.Bool("version", &options.Version, false, T("print version info"));
  flags.Bool("diff", &options.Diff, false, T("show what -c/-u would change; change nothing"));
  flags.Text("wait", &options.Wait, "10s", T("how long a started unit may take to come up"));
  flags.Text("settle", &options.Settle, "2s", T("how long a started unit must then stay up"));
  flags.Bool("status", &options.Status, false, T("report whether the monitoring stack works; change nothing"));
  flags.Text("o", &options.Output, "text", T("the form of the -status report: text or json"));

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

  // -status only reads: it goes with no option that changes something.
  if (!status::IsOutputForm(options.Output) || (options.Output != "text" && !options.Status) ||
      (options.Status && (!options.Configure.empty() || !options.Unconfigure.empty() || options.Diff)) ||
      (options.Status && !IsPort(options.Port))) {
    std::cerr << T("-status takes no -c, -u or -diff; -o is text or json and goes with -status; -p is a port") << "\n"
              << flags.Usage(invocation);
    return 2;
  }
  if (options.Status) return status::StatusCommand(options, std::getenv("TAVI_STATUS_TIMEOUTS"));

  const std::optional<std::string> level = LogLevelName(options.LogLevel);
  if (!level) {
    std::cerr << "unknown log level " << utils::DoubleQuote(options.LogLevel) << " for -ll, use one of: "
              << LogLevelList() << "\n"
              << flags.Usage(invocation);
    return 2;
  }

  platform::TUnitTiming timing;
  for (auto [name, text, length] : {std::tuple{"wait", &options.Wait, &timing.Timeout},
                                    std::tuple{"settle", &options.Settle, &timing.Settle}}) {
    const auto parsed = utils::ParseDuration(*text);
    if (!parsed) {
      std::cerr << "invalid value " << utils::DoubleQuote(*text) << " for flag -" << name
                << ": a length of time such as 10s or 500ms\n"
                << flags.Usage(invocation);
      return 2;
    }
    *length = *parsed;
  }

  static logging::TlogInit settings;
  settings.Verbose = true;
  settings.LogLevel = *level;
  settings.Fd = -1;
  // Under -diff standard output carries only the report.
  settings.TermFd = options.Diff ? 2 : 1;
  logging::New(settings);

  platform::TRealDisk disk(platform::kBackupRoot);
  platform::TShellCommands commands(platform::TlogShell{"bash"});
  const TRunResult result = Run(options, title, {disk, commands, timing}, {disk, commands});
  std::cout << result.Report << std::flush;
  return result.ExitStatus;
}
