// tavi-monitoring: configures or unconfigures the node exporter, Prometheus and Grafana.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "logging/logger.h"
#include "logging/shell.h"
#include "src/errorCheck/errorCheck.h"
#include "src/gates.h"
#include "src/section.h"
#include "src/startup.h"
#include "utils/catalog.h"
#include "utils/files.h"
#include "utils/options.h"

int main(int argc, char** argv) {
  const std::string invocation = argc > 0 ? argv[0] : "tavi-monitoring";
  const std::string program = ProgramName(invocation);
  const std::string banner = VersionBanner(program, TAVI_VERSION);
  const std::string title = Title();

  TOptions options;
  TOptionSet flags(invocation);
  flags.Text("ll", &options.LogLevel, "info", "run with log level");
  flags.Text("c", &options.Configure, "", "run configure (n[ode-exporter]|p[rometheus]|g[rafana])");
  flags.Text("u", &options.Unconfigure, "", "run unconfigure (n[ode-exporter]|p[rometheus]|g[rafana])");
  // The default is computed on every run; the lookup's error only leaves it empty.
  flags.Text("n", &options.Network, DefaultNetwork(ResolveHostIp().first),
             "set the network to search for nodes (default: this host's /24 network; "
             "empty, so nothing is scanned, when the host has no IPv4 address)");
  flags.Text("p", &options.Port, "9100", "set the port to search for nodes");
  flags.Text("f", &options.SettingsFile, "", "specify a file with settings for searching nodes");
  flags.Bool("version", &options.Version, false, "print version info");

  catalog::Setup("/usr/share/locale", Language(std::getenv("LANG")), LastComponent(invocation));

  std::string complaint;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  switch (flags.Parse(args, complaint)) {
    case TOptionSet::Result::Ok: break;
    case TOptionSet::Result::Help: std::cerr << complaint; return 0;
    case TOptionSet::Result::Bad: std::cerr << complaint; return 2;
  }

  if (options.Version) {
    std::cout << banner << "\n";
    return 0;
  }

  static TlogInit settings;
  settings.Verbose = true;
  settings.LogLevel = options.LogLevel;
  settings.Fd = -1;
  tlog::New(settings);
  tshell::Shared().Shell = "bash";

  RunGates(options, title);

  RunCleanups();
  std::fflush(stdout);
  return 0;
}
