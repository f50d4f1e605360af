#include "src/nodeexporter/unit_rewrite.h"

#include <re2/re2.h>

#include "src/nodeexporter/settings.h"
#include "utils/regex.h"

namespace nodeexporter {

namespace {

// A key line: optional leading blanks, the key, optional blanks, "=" and the rest of the line.
// systemd accepts blanks around "=", so "ExecStart = x" is a start line too; "ExecStartPre=" is not.
const RE2& StartLinePattern() {
  static const RE2 re("(?m)^[ \t]*ExecStart[ \t]*=.*");
  return re;
}

const RE2& EnvironmentLinePattern() {
  static const RE2 re("(?m)^[ \t]*EnvironmentFile[ \t]*=.*");
  return re;
}

}  // namespace

std::string ConfigureStartLine(const std::string& executable) {
  return "ExecStart=" + executable + " --collector.textfile.directory=" + std::string(kCollectorDir) +
         " --collector.systemd";
}

std::string UnconfigureStartLine(const std::string& executable) { return "ExecStart=" + executable; }

std::string ConfigureUnit(std::string unit, const std::string& executable) {
  utils::ReplaceAllLiteral(EnvironmentLinePattern(), unit, "EnvironmentFile=" + std::string(kEnvironmentFile));
  utils::ReplaceAllLiteral(StartLinePattern(), unit, ConfigureStartLine(executable));
  return unit;
}

std::string UnconfigureUnit(std::string unit, const std::string& executable) {
  utils::ReplaceAllLiteral(StartLinePattern(), unit, UnconfigureStartLine(executable));
  return unit;
}

}  // namespace nodeexporter
