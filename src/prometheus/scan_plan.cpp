#include "src/prometheus/scan_plan.h"

#include <re2/re2.h>

#include <charconv>

#include "src/prometheus/discovery_text.h"
#include "src/refusal.h"
#include "utils/catalog.h"

namespace prometheus {

namespace {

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

std::optional<uint16_t> ParsePort(const std::string& text) {
  static const RE2 digits("[0-9]+");
  if (!RE2::FullMatch(text, digits)) return std::nullopt;
  unsigned long port = 0;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (err != std::errc{} || end != text.data() + text.size() || port < 1 || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

platform::TResult<TScanPlan> CheckScanOptions(const TOptions& options, platform::TDisk& disk) {
  const std::optional<uint16_t> port = ParsePort(options.Port);
  if (!port) return Refused(T("not a port from 1 to 65535"), "-p", options.Port);
  TScanPlan plan{.Port = *port};
  if (options.SettingsFile.empty()) {
    for (std::string& target : SettingsTargets(options.Network)) {
      if (!IsScanTarget(target)) return Refused(T("not a scan target"), "-n", target);
      plan.Targets.push_back(std::move(target));
    }
    return plan;
  }
  TRY_VALUE(const std::string text,
            disk.Read(options.SettingsFile).As(platform::ErrorKind::ReadFile, T("read file"), options.SettingsFile));
  for (auto& line : SettingsLines(text)) {
    if (!IsScanTarget(line.Target)) {
      return Refused(T("not a scan target"), options.SettingsFile + ":" + std::to_string(line.Number), line.Target);
    }
    plan.Targets.push_back(std::move(line.Target));
  }
  return plan;
}

}  // namespace prometheus
