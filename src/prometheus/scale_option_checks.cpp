#include "src/prometheus/scale_option_checks.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/http.h"
#include "src/prometheus/option_checks.h"
#include "src/prometheus/secret_file.h"
#include "src/refusal.h"
#include "utils/catalog.h"
#include "utils/text.h"

namespace prometheus {

using platform::TResult;

namespace {


// Printable ASCII without blanks, quotes and backslashes: a value that goes into the YAML and
// into the log lines as it stands.
bool Plain(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return c > ' ' && c < 0x7f && c != '"' && c != '\\';
  });
}

TResult<std::string> CheckStoreUrl(const std::string& url) {
  const std::string accepted = T("an http or https URL such as http://HOST:8428/api/v1/write");
  const auto parts = platform::ParseHttpUrl(url);
  if (!parts || !Plain(url)) return Refused(T("not a store URL"), "-remote-write", url, accepted);
  if (parts->Credentials) {
    return Refused(T("no user or password in the URL: they go in -remote-write-user and -remote-write-password-file"),
                   "-remote-write", url);
  }
  return url;
}


TResult<TRemoteWrite> CheckRemoteWrite(const TOptions& options, platform::TDisk& disk) {
  TRemoteWrite store;
  TRY_VALUE(store.Url, CheckStoreUrl(options.RemoteWrite));
  const std::string& user = options.RemoteWriteUser;
  const std::string& file = options.RemoteWritePasswordFile;
  if (user.empty() && !file.empty()) return Refused(T("goes only with -remote-write-user"), "-remote-write-password-file", file);
  if (user.empty()) return store;
  if (!Plain(user) || user.find(':') != std::string::npos || user.size() > 256) {
    return Refused(T("not a user name"), "-remote-write-user", user, T("printable, without blanks, quotes or a colon"));
  }
  if (file.empty()) return Refused(T("needs -remote-write-password-file"), "-remote-write-user", user);
  store.User = user;
  TRY_VALUE(store.Password, ReadSecret(disk, "-remote-write-password-file", file));
  return store;
}

}  // namespace

std::optional<TShard> ParseShard(const std::string& text) {
  static const RE2 form("([1-9][0-9]{0,3})/([1-9][0-9]{0,3})");
  TShard shard;
  if (!RE2::FullMatch(text, form, &shard.K, &shard.N)) return std::nullopt;
  if (shard.K > shard.N || shard.N > kMaxShards) return std::nullopt;
  return shard;
}

TResult<> CheckScaleOptions(const TOptions& options, platform::TDisk& disk, TSettings& settings) {
  if (!options.Shard.empty()) {
    settings.Shard = ParseShard(options.Shard);
    if (!settings.Shard) {
      return Refused(T("not a shard"), "-shard", options.Shard,
                     Tf("K/N: shard K of N servers, 1 <= K <= N <= %s", std::to_string(kMaxShards)));
    }
  }
  if (!options.RemoteWrite.empty()) {
    TRY_VALUE(settings.RemoteWrite, CheckRemoteWrite(options, disk));
  } else if (!options.RemoteWriteUser.empty()) {
    return Refused(T("goes only with -remote-write"), "-remote-write-user", options.RemoteWriteUser);
  } else if (!options.RemoteWritePasswordFile.empty()) {
    return Refused(T("goes only with -remote-write"), "-remote-write-password-file", options.RemoteWritePasswordFile);
  }
  return {};
}

TResult<> RefuseScaleOptions(const TOptions& options) {
  for (const auto& [name, value] : {std::pair{"-shard", &options.Shard}, std::pair{"-remote-write", &options.RemoteWrite},
                                    std::pair{"-remote-write-user", &options.RemoteWriteUser},
                                    std::pair{"-remote-write-password-file", &options.RemoteWritePasswordFile}}) {
    if (!value->empty()) return Refused(T("goes only with -c p"), name, *value);
  }
  return {};
}

}  // namespace prometheus
