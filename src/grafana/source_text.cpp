#include "src/grafana/source_text.h"

#include <nlohmann/json.hpp>

namespace grafana {

namespace {

std::unexpected<platform::TError> Untrusted(std::string why) {
  return platform::Fail(platform::ErrorKind::ReadFile, std::move(why));
}

std::unexpected<platform::TError> NoDashboard(std::string why) {
  return platform::Fail(platform::ErrorKind::Command, std::move(why));
}

}  // namespace

platform::TResult<> TrustedCache(const platform::TStat& file, const platform::TStat& dir) {
  for (const auto& [st, what] : {std::pair{&dir, "directory"}, std::pair{&file, "file"}}) {
    if (st->Owner != 0) return Untrusted(std::string("the ") + what + " is not root's (owner " + std::to_string(st->Owner) + ")");
    if (st->Mode & 022) {
      std::string mode;  // four octal digits, as chmod takes them
      for (int shift = 9; shift >= 0; shift -= 3) mode += static_cast<char>('0' + ((st->Mode >> shift) & 7));
      return Untrusted(std::string("the ") + what + " is writable by others (mode " + mode + ")");
    }
  }
  if (file.Type != platform::Kind::File) return Untrusted("not a regular file");
  return {};
}

platform::TResult<> CheckSourceDashboard(std::string_view text) {
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return NoDashboard("not JSON");
  if (!doc.is_object()) return NoDashboard("not a JSON object");
  const auto panels = doc.find("panels");
  if (panels == doc.end() || !panels->is_array()) return NoDashboard("no panels array");
  std::string missing;
  for (const char* name : {"DS_PROMETHEUS", "job", "node"}) {
    bool found = false;
    const nlohmann::json* list = nullptr;
    if (const auto templating = doc.find("templating"); templating != doc.end() && templating->is_object()) {
      if (const auto l = templating->find("list"); l != templating->end() && l->is_array()) list = &*l;
    }
    for (const nlohmann::json& variable : list ? *list : nlohmann::json::array()) {
      if (variable.is_object() && variable.value("name", nlohmann::json()) == name) found = true;
    }
    if (!found) missing += (missing.empty() ? "" : ", ") + std::string(name);
  }
  if (!missing.empty()) return NoDashboard("no template variable " + missing);
  return {};
}

namespace curl {

platform::TCommand Download(const std::string& address, const std::string& file) {
  return {{"curl", "--fail", "--silent", "--show-error", "--connect-timeout", "15", "--speed-limit", "1024",
           "--speed-time", "30", "--max-time", "300", "-o", file, address},
          true};
}

}  // namespace curl

}  // namespace grafana
