#include "src/startup.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "src/prometheus/discovery_text.h"
#include "utils/catalog.h"
#include "utils/quote.h"

std::string LastComponent(const std::string& invocation) {
  auto slash = invocation.rfind('/');
  return slash == std::string::npos ? invocation : invocation.substr(slash + 1);
}

std::string ProgramName(const std::string& invocation) {
  std::string name = LastComponent(invocation);
  auto dot = name.rfind('.');
  if (dot != std::string::npos) {
    // The extension is taken out where it first occurs, which is not always the end.
    std::string ext = name.substr(dot);
    name.erase(name.find(ext), ext.size());
  }
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

std::string VersionBanner(const std::string& program, const std::string& version) {
  return program + ", версия " + version + "\n" +
         "Разработчики Tavi Linux, https://tavi-linux.example.org\n" +
         "Программа предназначена для дополнительного конфигурирования подсистемы мониторинга Tavi";
}

std::string Title() {
  const std::string distribution = "Tavi Linux";
  return "Monitoring System " + distribution.substr(0, distribution.find(' '));
}

std::string DefaultNetwork(const std::string& host_ip) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    auto dot = host_ip.find('.', start);
    parts.push_back(host_ip.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() < 3 || host_ip.empty()) return "";
  return parts[0] + "." + parts[1] + "." + parts[2] + ".0/24";
}

std::string Language(const char* lang_env) { return lang_env ? std::string(lang_env) : "en_US"; }

namespace {

constexpr const char* kLogLevels[] = {"error", "warn", "info", "debug", "debugext", "trace", "skip"};

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Every run of digits in text is a number from 0 to max.
bool NumbersAtMost(const std::string& text, long max) {
  re2::StringPiece rest(text);
  std::string digits;
  static const RE2 number("([0-9]+)");
  while (RE2::FindAndConsume(&rest, number, &digits)) {
    if (digits.size() > 3 || std::stol(digits) > max) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> LogLevelName(const std::string& value) {
  const std::string name = Lower(value);
  for (const char* level : kLogLevels) {
    if (name == level) return name;
  }
  return std::nullopt;
}

std::string LogLevelList() {
  std::string list;
  for (const char* level : kLogLevels) list += (list.empty() ? "" : ", ") + std::string(level);
  return list;
}

bool IsScanTarget(const std::string& text) {
  // An octet range: four dot-separated parts, each a comma list of numbers, ranges (a-b, -b, a-)
  // and "*"; a plain IPv4 address is one of them.
  static const RE2 octets(R"((?:\*|[0-9]{0,3}-[0-9]{0,3}|[0-9]{1,3})(?:,(?:\*|[0-9]{0,3}-[0-9]{0,3}|[0-9]{1,3}))*)");
  static const RE2 range(R"([0-9,*-]+\.[0-9,*-]+\.[0-9,*-]+\.[0-9,*-]+)");
  static const RE2 address(R"([0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3})");
  static const RE2 numeric(R"([0-9.]+)");
  static const RE2 name(R"([A-Za-z0-9_](?:[A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?(?:\.[A-Za-z0-9_](?:[A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?)*\.?)");
  static const RE2 prefix(R"(/(?:[0-9]|[12][0-9]|3[0-2]))");
  if (text.empty() || text.front() == '-') return false;
  const size_t slash = text.find('/');
  const std::string host = text.substr(0, slash);
  const bool hasPrefix = slash != std::string::npos;
  if (hasPrefix && !RE2::FullMatch(text.substr(slash), prefix)) return false;
  if (RE2::FullMatch(host, address)) return NumbersAtMost(host, 255);
  if (RE2::FullMatch(host, numeric)) return false;  // dotted digits that are no address
  if (RE2::FullMatch(host, range)) {
    if (hasPrefix) return false;
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
      const size_t dot = host.find('.', start);
      if (!RE2::FullMatch(host.substr(start, dot - start), octets)) return false;
      start = dot + 1;
    }
    return NumbersAtMost(host, 255);
  }
  return host.size() <= 253 && RE2::FullMatch(host, name);
}

bool IsPort(const std::string& text) {
  static const RE2 digits("[0-9]{1,5}");
  if (!RE2::FullMatch(text, digits)) return false;
  const long port = std::stol(text);
  return port >= 1 && port <= 65535;
}

TStatus CheckScanOptions(const TOptions& options, platform::TDisk& disk, std::vector<std::string>& targets) {
  // The message names the option or the file line; the value itself follows in quotes.
  auto bad = [](const std::string& message, const std::string& value) {
    return TFailure{ExitCode::BadUsage, message, utils::DoubleQuote(value)};
  };
  targets.clear();
  if (!IsPort(options.Port)) return bad(T("not a port from 1 to 65535") + ": -p", options.Port);
  if (options.SettingsFile.empty()) {
    for (std::string& target : prometheus::SettingsTargets(options.Network)) {
      if (!IsScanTarget(target)) return bad(T("not a scan target") + ": -n", target);
      targets.push_back(std::move(target));
    }
    return std::nullopt;
  }
  std::string text;
  TRY(ErrorCheck(disk.Read(options.SettingsFile, text), T("read file") + ": " + options.SettingsFile,
                 ExitCode::ReadFile));
  for (auto& line : prometheus::SettingsLines(text)) {
    if (!IsScanTarget(line.Target)) {
      return bad(T("not a scan target") + ": " + options.SettingsFile + ":" + std::to_string(line.Number),
                 line.Target);
    }
    targets.push_back(std::move(line.Target));
  }
  return std::nullopt;
}
