#pragma once
// The tool's remote_write queue in prometheus.yml: every sample this server takes goes on to a
// central store as well (where shards meet). The password is never written here: the queue names
// the tool's copy of it (kRemoteWritePassword), which Prometheus reads at every request.
#include <string>

#include "platform/error.h"

namespace prometheus {

// The store as the options give it, checked.
struct TRemoteWrite {
  std::string Url;       // http or https, without user or password in it
  std::string User;      // "": no basic auth
  std::string Password;  // the password file's content, where User is set
};

// The tool's remote_write item: the store's URL, the queue's fixed name, and, with a user, basic
// auth whose password is the tool's copy of the password file.
std::string RemoteWriteEntry(const TRemoteWrite& store);

// config with the tool's queue as store says: added, or put in place of the tool's queue where
// that says something else; the administrator's queues stay byte for byte.
platform::TResult<std::string> WithRemoteWrite(const std::string& config, const TRemoteWrite& store);

}  // namespace prometheus
