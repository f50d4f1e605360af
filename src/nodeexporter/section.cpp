// The node exporter section: collector directory, unit rewrite, metrics service and its timer.
#include <filesystem>
#include <string>

#include "logging/shell.h"
#include "src/errorCheck/errorCheck.h"
#include "src/nodeexporter/collector_dir.h"
#include "src/nodeexporter/executable.h"
#include "src/nodeexporter/settings.h"
#include "src/nodeexporter/unit_rewrite.h"
#include "src/nodeexporter/unit_texts.h"
#include "src/section.h"
#include "utils/catalog.h"
#include "utils/files.h"
#include "utils/services.h"

namespace {

using namespace nodeexporter;

std::string Join(std::string_view dir, std::string_view name) {
  return std::string(dir) + "/" + std::string(name);
}

void WriteUnitFile(const std::string& path, const std::string& text) {
  ErrorCheck(MakeFile(path, text), T("making file") + ": " + path, 9);
}

void DaemonReload() { tshell::Exec("systemctl daemon-reload"); }

void Configure(const std::string& unitPath, const std::string& unit, const std::string& executable) {
  WriteUnitFile(unitPath, ConfigureUnit(unit, executable));
  WriteUnitFile(Join(kLocalUnitDir, kMetricsServiceName), MetricsServiceText());
  WriteUnitFile(Join(kLocalUnitDir, kTimerTemplateName), TimerTemplateText());
  DaemonReload();
  MakeEnabled(std::string(kTimerInstance));
  MakeRunning(std::string(kTimerInstance));
}

void Unconfigure(const std::string& unitPath, const std::string& unit, const std::string& executable) {
  WriteUnitFile(unitPath, UnconfigureUnit(unit, executable));
  MakeDisabled(std::string(kTimerInstance));
  MakeStopped(std::string(kTimerInstance));
  // Whatever is already gone stays gone; none of these removals can fail the run.
  std::error_code ignored;
  std::filesystem::remove(Join(kLocalUnitDir, kMetricsServiceName), ignored);
  std::filesystem::remove(Join(kLocalUnitDir, kTimerTemplateName), ignored);
  std::filesystem::remove_all(std::string(kCollectorDir), ignored);
  DaemonReload();
}

}  // namespace

void NodeExporterSection(Mode mode) {
  LogEntering(": NODE-EXPORTER");

  const std::string collectorDir(kCollectorDir);
  ErrorCheck(MakeMissingDir(collectorDir, 0755), T("make dir: " + collectorDir), 10);

  const std::string executable = FindExecutable();

  const std::string unitPath = Join(kPackagedUnitDir, kUnitName);
  std::string unit;
  ErrorCheck(ReadFile(unitPath, unit), Tf("read %s file", std::string(kUnitName)), 6);

  if (mode == Mode::Configure) {
    Configure(unitPath, unit, executable);
  } else {
    Unconfigure(unitPath, unit, executable);
  }

  Systemctl("restart", std::string(kUnitName));
}
