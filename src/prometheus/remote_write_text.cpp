#include "src/prometheus/remote_write_text.h"

#include <optional>
#include <vector>

#include "src/prometheus/config_cut.h"
#include "src/prometheus/config_layout.h"
#include "src/prometheus/config_text.h"
#include "src/prometheus/config_verification.h"
#include "src/prometheus/paths.h"

namespace prometheus {

using platform::TResult;

namespace {

// text as a YAML double-quoted scalar.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The name of a queue item, "" where it has none.
std::string NameOf(const YAML::Node& queue) {
  if (!queue.IsMap()) return "";
  for (const auto& pair : queue) {
    if (pair.first.IsScalar() && pair.first.Scalar() == "name" && pair.second.IsScalar()) return pair.second.Scalar();
  }
  return "";
}

}  // namespace

std::string RemoteWriteEntry(const TRemoteWrite& store) {
  std::string entry = "  - url: " + Quoted(store.Url) + "\n    name: " + Quoted(kRemoteWriteName);
  if (!store.User.empty()) {
    entry += "\n    basic_auth:\n      username: " + Quoted(store.User) +
             "\n      password_file: " + Quoted(kRemoteWritePassword);
  }
  return entry;
}

TResult<std::string> WithRemoteWrite(const std::string& config, const TRemoteWrite& store) {
  TRY_VALUE(const YAML::Node root, Parse(config));
  const std::string entry = RemoteWriteEntry(store);
  TRY_VALUE(const YAML::Node wanted, Parse(entry));
  std::optional<size_t> own;
  std::vector<YAML::Node> queues;
  if (root.IsMap()) {
    for (const auto& pair : root) {
      if (pair.first.IsScalar() && pair.first.Scalar() == "remote_write") queues = Items(pair.second);
    }
  }
  for (size_t i = 0; i < queues.size(); ++i) {
    if (NameOf(queues[i]) != kRemoteWriteName) continue;
    if (SameNodes(queues[i], wanted[0])) return config;
    own = i;
  }
  std::string text = config;
  if (own) {
    TRY_VALUE(text, CutItems(root, config, {{"remote_write"}}, {*own}));
  }
  return InsertAt(text, {{"remote_write"}}, {entry});
}

}  // namespace prometheus
