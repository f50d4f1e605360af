#include "src/grafana/owner.h"

#include <set>
#include <string_view>
#include <vector>

#include "logging/logger.h"
#include "utils/catalog.h"
#include "utils/path.h"
#include "utils/quote.h"

namespace grafana {

namespace {

// The first two levels of the file system hierarchy, as a Debian system lays it out.
const std::set<std::string, std::less<>>& SystemDirectories() {
  static const std::set<std::string, std::less<>> dirs = [] {
    std::set<std::string, std::less<>> all{"/"};
    const std::pair<std::string_view, std::vector<std::string_view>> levels[] = {
        {"", {"bin", "boot", "dev", "etc", "home", "lib", "lib32", "lib64", "libx32", "lost+found", "media", "mnt",
              "opt", "proc", "root", "run", "sbin", "srv", "sys", "tmp", "usr", "var"}},
        {"/etc", {"opt", "X11", "sgml", "xml"}},
        {"/usr", {"bin", "games", "include", "lib", "lib32", "lib64", "libexec", "libx32", "local", "sbin", "share",
                  "src"}},
        {"/usr/local", {"bin", "etc", "games", "include", "lib", "man", "sbin", "share", "src"}},
        {"/var", {"backups", "cache", "crash", "games", "lib", "local", "lock", "log", "mail", "opt", "run", "spool",
                  "tmp", "www"}},
    };
    for (const auto& [parent, names] : levels) {
      for (std::string_view name : names) all.insert(std::string(parent) + "/" + std::string(name));
    }
    return all;
  }();
  return dirs;
}

// The home directories of passwd's users, grafana's own aside.
std::vector<std::string> Homes(const std::string& passwd) {
  std::vector<std::string> homes;
  size_t at = 0;
  while (at < passwd.size()) {
    size_t end = passwd.find('\n', at);
    if (end == std::string::npos) end = passwd.size();
    const std::string line = passwd.substr(at, end - at);
    at = end + 1;
    std::vector<std::string> fields;
    for (size_t from = 0;;) {
      const size_t colon = line.find(':', from);
      fields.push_back(line.substr(from, colon - from));
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
    if (fields.size() < 7 || fields[0] == "grafana" || !fields[5].starts_with('/')) continue;
    homes.push_back(utils::CleanPath(fields[5]));
  }
  return homes;
}

}  // namespace

std::string GrafanaChownCommand(const std::string& dir) { return "chown -R grafana\\: " + utils::ShellQuote(dir); }

bool NeverHandedOver(const std::string& dir, const std::string& passwd) {
  const std::string clean = utils::CleanPath(dir);
  if (!clean.starts_with('/') || SystemDirectories().count(clean)) return true;
  if (utils::ParentDir(clean) == "/home") return true;
  for (const std::string& home : Homes(passwd)) {
    if (home != "/" && (clean == home || utils::IsBelow(home, clean))) return true;
  }
  return false;
}

void GiveToGrafana(platform::TPlatform& host, const std::string& dir) {
  std::string passwd;
  host.Disk.Read("/etc/passwd", passwd);  // without it, the system directories are still kept
  if (NeverHandedOver(dir, passwd)) {
    logging::Alert({std::nullopt, "warn", T("owner not changed, a system or home directory") + ": " + dir});
    return;
  }
  host.Commands.Action(GrafanaChownCommand(dir));
}

}  // namespace grafana
