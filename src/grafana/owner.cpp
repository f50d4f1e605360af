#include "src/grafana/owner.h"

#include <charconv>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "logging/logger.h"
#include "utils/catalog.h"
#include "utils/path.h"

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

// The grafana user's uid in passwd, when it has one.
std::optional<uid_t> GrafanaUid(const std::string& passwd) {
  size_t at = passwd.starts_with("grafana:") ? 0 : passwd.find("\ngrafana:");
  if (at == std::string::npos) return std::nullopt;
  at = passwd.find(':', passwd.find(':', at + 1) + 1);  // past name and password
  if (at == std::string::npos) return std::nullopt;
  uid_t uid = 0;
  const char* begin = passwd.data() + at + 1;
  const char* end = passwd.data() + passwd.size();
  const auto [stop, ec] = std::from_chars(begin, end, uid);
  if (ec != std::errc() || stop == begin || stop == end || *stop != ':') return std::nullopt;
  return uid;
}

// Whether clean lies at or below clean top (strictly below, unless itself is allowed).
bool Within(const std::string& clean, const std::string& top, bool itself) {
  return (itself && clean == top) || utils::IsBelow(clean, top);
}

}  // namespace

platform::TCommand GrafanaChown(const std::string& dir) { return {{"chown", "-R", "grafana:", dir}}; }

bool NeverHandedOver(const std::string& dir, const std::string& passwd) {
  const std::string clean = utils::CleanPath(dir);
  if (!clean.starts_with('/') || SystemDirectories().count(clean)) return true;
  if (utils::IsBelow(clean, "/home")) return true;
  for (const std::string& home : Homes(passwd)) {
    if (home == "/") continue;
    if (clean == home || utils::IsBelow(home, clean) || utils::IsBelow(clean, home)) return true;
  }
  return false;
}

TOwnerFacts LookBeforeWriting(platform::TDisk& disk, const std::string& dir, const std::string& passwd) {
  TOwnerFacts facts;
  const auto st = disk.Stat(dir);
  if (!st) return facts;  // unknown: nothing is granted
  if (st->Type == platform::Kind::Absent) {
    facts.MadeByRun = true;
    return facts;
  }
  if (st->Type != platform::Kind::Directory) return facts;
  const std::optional<uid_t> grafana = GrafanaUid(passwd);
  facts.Grafanas = grafana && st->Owner == *grafana;
  const auto names = disk.List(dir);
  facts.Empty = names && names->empty();
  return facts;
}

THandOver HandOverRule(const std::string& dir, const std::string& home, const TOwnerFacts& facts,
                       const std::string& passwd) {
  if (NeverHandedOver(dir, passwd)) return THandOver::SystemOrHome;
  const std::string clean = utils::CleanPath(dir);
  const std::string top = utils::CleanPath(home);
  // A home that is itself a system directory (GRAFANA_HOME=/etc) makes nothing below it Grafana's.
  const bool belowHome = top.starts_with('/') && !NeverHandedOver(top, passwd) && Within(clean, top, false);
  if (Within(clean, "/var/lib/grafana", true) || Within(clean, "/etc/grafana", false) || belowHome) {
    return THandOver::Give;
  }
  if (facts.MadeByRun || facts.Empty || facts.Grafanas) return THandOver::Give;
  return THandOver::NotGrafanas;
}

void GiveToGrafana(platform::TPlatform& host, const std::string& dir, const std::string& home,
                   const TOwnerFacts& facts) {
  // Without passwd the system directories are still kept.
  const std::string passwd = host.Changes.Read("/etc/passwd").value_or("");
  switch (HandOverRule(dir, home, facts, passwd)) {
    case THandOver::Give:
      // A failed change of owner leaves files Grafana can read: no reason to stop.
      std::ignore = host.Commands.Action(GrafanaChown(dir));
      return;
    case THandOver::SystemOrHome:
      logging::Alert({std::nullopt, "warn", T("owner not changed, a system or home directory") + ": " + dir});
      return;
    case THandOver::NotGrafanas:
      logging::Alert({std::nullopt, "warn", T("owner not changed, the directory is neither Grafana's nor empty") +
                                                ": " + dir});
      return;
  }
}

}  // namespace grafana
