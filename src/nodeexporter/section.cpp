#include "src/nodeexporter/section.h"

#include <string>

#include "platform/services.h"
#include "src/nodeexporter/executable.h"
#include "src/nodeexporter/settings.h"
#include "src/nodeexporter/unit_rewrite.h"
#include "src/nodeexporter/unit_texts.h"
#include "utils/catalog.h"

namespace nodeexporter {

namespace {

using platform::TPlatform;

std::string Join(std::string_view dir, std::string_view name) {
  return std::string(dir) + "/" + std::string(name);
}

// The unit is written back exactly as rewritten: it keeps its own line ending, so a second run
// finds nothing to change.
TStatus WriteUnit(TPlatform& host, const std::string& path, const std::string& text) {
  return ErrorCheck(host.Disk.Write(path, text), T("making file") + ": " + path, ExitCode::WriteFile);
}

TStatus MakeUnitFile(TPlatform& host, const std::string& path, const std::string& text) {
  return ErrorCheck(platform::MakeFile(host.Disk, path, text), T("making file") + ": " + path, ExitCode::WriteFile);
}

TStatus Configure(TPlatform& host, const std::string& unitPath, const std::string& unit, const std::string& executable) {
  TRY(WriteUnit(host, unitPath, ConfigureUnit(unit, executable)));
  TRY(MakeUnitFile(host, Join(kLocalUnitDir, kMetricsServiceName), MetricsServiceText()));
  TRY(MakeUnitFile(host, Join(kLocalUnitDir, kTimerTemplateName), TimerTemplateText()));
  platform::Systemctl(host.Commands, "daemon-reload");
  platform::MakeEnabled(host.Commands, std::string(kTimerInstance));
  platform::MakeRunning(host.Commands, std::string(kTimerInstance));
  return std::nullopt;
}

TStatus Unconfigure(TPlatform& host, const std::string& unitPath, const std::string& unit,
                    const std::string& executable) {
  TRY(WriteUnit(host, unitPath, UnconfigureUnit(unit, executable)));
  platform::MakeDisabled(host.Commands, std::string(kTimerInstance));
  platform::MakeStopped(host.Commands, std::string(kTimerInstance));
  // Whatever is already gone stays gone; none of these removals can fail the run.
  host.Disk.RemoveAll(Join(kLocalUnitDir, kMetricsServiceName));
  host.Disk.RemoveAll(Join(kLocalUnitDir, kTimerTemplateName));
  host.Disk.RemoveAll(std::string(kCollectorDir));
  platform::Systemctl(host.Commands, "daemon-reload");
  return std::nullopt;
}

// The collector directory is made when nothing is there; whatever exists is left alone.
TStatus MakeCollectorDir(TPlatform& host) {
  const std::string dir(kCollectorDir);
  auto [st, err] = host.Disk.Stat(dir);
  if (!err && st.Type == platform::Kind::Absent) err = host.Disk.MakeDirs(dir, 0755);
  return ErrorCheck(err, Tf("make dir: %s", dir), ExitCode::MakeDir);
}

}  // namespace

TStatus NodeExporterSection(Mode mode, TPlatform& host) {
  LogEntering(": NODE-EXPORTER");
  TRY(MakeCollectorDir(host));

  const std::string executable = FindExecutable(host.Commands);

  const std::string unitPath = Join(kPackagedUnitDir, kUnitName);
  std::string unit;
  TRY(ErrorCheck(host.Disk.Read(unitPath, unit), Tf("read %s file", std::string(kUnitName)), ExitCode::ReadFile));

  if (mode == Mode::Configure) {
    TRY(Configure(host, unitPath, unit, executable));
  } else {
    TRY(Unconfigure(host, unitPath, unit, executable));
  }

  platform::Systemctl(host.Commands, "restart", std::string(kUnitName));
  return std::nullopt;
}

}  // namespace nodeexporter
