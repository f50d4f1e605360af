#pragma once
// The text side of node discovery: scan targets, the scan command and the scan report.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command.h"

namespace prometheus {

struct TSettingsLine {
  size_t Number;       // from 1
  std::string Target;  // without surrounding blanks
};

// Targets of a settings file: one per line, surrounding blanks dropped, blank lines and comment
// lines (first non-blank "#") skipped.
std::vector<TSettingsLine> SettingsLines(const std::string& text);
std::vector<std::string> SettingsTargets(const std::string& text);

namespace nmap {
// The scan that writes the grepable report of one target and port into file; with stats, nmap
// also tells every second on its standard output how far it got.
platform::TCommand Scan(const std::string& file, const std::string& target, uint16_t port, bool stats = false);
}  // namespace nmap

// How far a scan got, from nmap's line "SYN Stealth Scan Timing: About 42.50% done; ...".
struct TScanStage {
  std::string Phase;    // nmap's own name of the phase ("SYN Stealth Scan")
  std::string Percent;  // as nmap writes it ("42.50")
};
std::optional<TScanStage> ScanStage(std::string_view line);

// The first dotted address of every "Status: Up" line of a grepable report, in line order.
std::vector<std::string> UpHosts(const std::string& report);
// The same of one line of such a report; nothing for any other line.
std::optional<std::string> UpHost(std::string_view line);

}  // namespace prometheus
