#include "src/prometheus/notify_options.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "src/prometheus/scan_plan.h"
#include "src/prometheus/secret_file.h"
#include "src/refusal.h"
#include "utils/catalog.h"
#include "utils/path.h"
#include "utils/text.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

constexpr char kDefaultSmtp[] = "smtp://localhost:25";

// A host name as DNS writes one: labels of letters, digits and inner dashes.
const char kHostName[] = R"([A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*)";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The part after scheme: (either case), or nothing where text does not start with it.
std::optional<std::string> After(const std::string& text, const std::string& scheme) {
  if (text.size() < scheme.size() || Lower(text.substr(0, scheme.size())) != scheme) return std::nullopt;
  return text.substr(scheme.size());
}

bool IsIpv4(const std::string& host) {
  static const RE2 address(R"(([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3}))");
  int a = 0, b = 0, c = 0, d = 0;
  return RE2::FullMatch(host, address, &a, &b, &c, &d) && a < 256 && b < 256 && c < 256 && d < 256;
}

bool IsLoopbackHost(const std::string& host) {
  const std::string lower = Lower(host);
  return lower == "localhost" || lower.ends_with(".localhost") || (IsIpv4(host) && host.starts_with("127."));
}

// The bytes of percent-encoded text, or nothing where a "%" is not followed by two hex digits.
std::optional<std::string> PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    unsigned value = 0;
    if (i + 2 >= text.size()) return std::nullopt;
    const auto [end, err] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
    if (err != std::errc{} || end != text.data() + i + 3) return std::nullopt;
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}


// What the destinations of -notify may be, for a refusal.
std::string DestinationForms() { return T("mailto:ADDRESS, an http:// or https:// URL, or telegram:CHAT_ID"); }

std::string UrlForms() {
  return T("http:// or https://, a host, an optional port from 1 to 65535, and no blanks, quotes, commas or "
           "credentials");
}

template <typename T>
void AddOnce(std::vector<T>& list, const T& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// One item of -notify into settings.
TResult<> AddDestination(const std::string& item, TNotifySettings& settings) {
  if (const auto address = After(item, "mailto:")) {
    if (!IsMailAddress(*address)) return Refused(T("not an e-mail address"), "-notify", item);
    AddOnce(settings.Mail, *address);
  } else if (const auto chat = After(item, "telegram:")) {
    const std::optional<int64_t> id = ParseChatId(*chat);
    if (!id) return Refused(T("not a Telegram chat id"), "-notify", item, T("a signed 64-bit number other than 0"));
    AddOnce(settings.TelegramChats, *id);
  } else if (After(item, "http://") || After(item, "https://")) {
    if (!IsWebhookUrl(item)) return Refused(T("not a webhook URL"), "-notify", item, UrlForms());
    AddOnce(settings.Webhooks, item);
  } else {
    return Refused(T("not a destination"), "-notify", item, DestinationForms());
  }
  return {};
}

TResult<> AddDestinations(const std::string& list, TNotifySettings& settings) {
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    const std::string item(utils::TrimBlanks(
        std::string_view(list).substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (!item.empty()) TRY(AddDestination(item, settings));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (!list.empty() && !settings.Any()) return Refused(T("names no destination"), "-notify", list, DestinationForms());
  return {};
}

// The mail options, where an e-mail destination is given.
TResult<> CheckMailOptions(const TOptions& options, TNotifySettings& settings, platform::TDisk& disk) {
  std::string why;
  const std::optional<TMailServer> server = ParseMailServer(options.Smtp.empty() ? kDefaultSmtp : options.Smtp, why);
  if (!server) return Refused(T("not a mail server"), "-smtp", options.Smtp, why);
  settings.Server = *server;
  if (!options.SmtpFrom.empty() && !IsMailAddress(options.SmtpFrom))
    return Refused(T("not an e-mail address"), "-smtp-from", options.SmtpFrom);
  settings.From = options.SmtpFrom;
  if (server->User.empty()) {
    if (!options.SmtpPasswordFile.empty())
      return Refused(T("goes only with a login in -smtp (smtp://USER@HOST)"), "-smtp-password-file",
                     options.SmtpPasswordFile);
    return {};
  }
  if (options.SmtpPasswordFile.empty())
    return Refused(T("a login needs its password: -smtp-password-file FILE"), "-smtp", options.Smtp);
  TRY_VALUE(settings.Password, ReadSecret(disk, "-smtp-password-file", options.SmtpPasswordFile));
  return {};
}

// The Telegram options, where a Telegram destination is given.
TResult<> CheckTelegramOptions(const TOptions& options, TNotifySettings& settings, platform::TDisk& disk) {
  if (options.TelegramTokenFile.empty())
    return Refused(T("a Telegram destination needs its bot token: -telegram-token-file FILE"), "-notify",
                   options.Notify);
  TRY_VALUE(settings.TelegramToken, ReadSecret(disk, "-telegram-token-file", options.TelegramTokenFile));
  // The token goes into Alertmanager's configuration as it is: only Telegram's own form can.
  static const RE2 token(R"([0-9]{1,20}:[A-Za-z0-9_-]{1,200})");
  if (!RE2::FullMatch(settings.TelegramToken, token))
    return Refused(T("holds no Telegram bot token"), "-telegram-token-file", options.TelegramTokenFile,
                   T("digits, a colon, then letters, digits, _ and -"));
  if (!options.TelegramApi.empty() && !IsWebhookUrl(options.TelegramApi))
    return Refused(T("not a URL"), "-telegram-api", options.TelegramApi, UrlForms());
  settings.TelegramApi = options.TelegramApi;
  return {};
}

// An option that goes only with a destination of a kind: refused where it is given without.
TResult<> OnlyWith(bool kindGiven, const char* option, const std::string& value, const std::string& needs) {
  if (kindGiven || value.empty()) return {};
  return Refused(Tf("goes only with %s", needs), option, value);
}

}  // namespace

bool IsMailAddress(const std::string& text) {
  static const RE2 address(std::string(R"([A-Za-z0-9!#$&'*+/=^_`{|}~-]+(?:\.[A-Za-z0-9!#$&'*+/=^_`{|}~-]+)*@)") +
                           kHostName);
  return text.size() <= 254 && RE2::FullMatch(text, address);
}

bool IsWebhookUrl(const std::string& text) {
  static const RE2 url(std::string(R"((?i:https?)://()") + kHostName +
                       R"(|[0-9.]+|\[[0-9A-Fa-f:.]+\])(?::([0-9]{1,5}))?((?:[/?#][A-Za-z0-9._~!$&()*+;=:@/?#%-]*)?))");
  std::string host, port, rest;
  if (text.size() > 2048 || !RE2::FullMatch(text, url, &host, &port, &rest)) return false;
  if (!host.starts_with('[') && host.find_first_not_of("0123456789.") == std::string::npos && !IsIpv4(host))
    return false;
  return port.empty() || ParsePort(port).has_value();
}

std::optional<int64_t> ParseChatId(const std::string& text) {
  static const RE2 number("-?[0-9]{1,19}");
  if (!RE2::FullMatch(text, number)) return std::nullopt;
  int64_t id = 0;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (err != std::errc{} || end != text.data() + text.size() || id == 0) return std::nullopt;
  return id;
}

std::optional<TMailServer> ParseMailServer(const std::string& text, std::string& why) {
  why = T("smtp://[USER@]HOST[:PORT], an \"@\" in USER written %40");
  const std::optional<std::string> rest = After(text, "smtp://");
  if (!rest) return std::nullopt;
  static const RE2 form(R"((?:([A-Za-z0-9._~!$&'()*+;=%-]+)@)?([^:@/]+|\[[^\]]*\])(?::([0-9]+))?)");
  std::string user, host, port;
  if (!RE2::FullMatch(*rest, form, &user, &host, &port)) return std::nullopt;
  TMailServer server;
  if (host.starts_with('[')) {
    why = T("Alertmanager 0.25 cannot reach a mail server by an IPv6 address: name it by a host name");
    return std::nullopt;
  }
  if (!IsIpv4(host) && !RE2::FullMatch(host, kHostName)) return std::nullopt;
  server.Host = host;
  if (!port.empty()) {
    const std::optional<uint16_t> number = ParsePort(port);
    if (!number) {
      why = T("the port is a number from 1 to 65535");
      return std::nullopt;
    }
    server.Port = *number;
  }
  const std::optional<std::string> decoded = PercentDecoded(user);
  if (!decoded || std::any_of(decoded->begin(), decoded->end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
    return std::nullopt;
  server.User = *decoded;
  server.Loopback = IsLoopbackHost(host);
  return server;
}

bool NotifyOptionsGiven(const TOptions& options) {
  for (const std::string* value : {&options.Notify, &options.Smtp, &options.SmtpFrom, &options.SmtpPasswordFile,
                                   &options.TelegramTokenFile, &options.TelegramApi, &options.NotifyHeartbeat})
    if (!value->empty()) return true;
  return false;
}

TResult<std::optional<TNotifySettings>> CheckNotifyOptions(const TOptions& options, platform::TDisk& disk) {
  if (!NotifyOptionsGiven(options)) return std::nullopt;
  TNotifySettings settings;
  TRY(AddDestinations(options.Notify, settings));
  TRY(OnlyWith(!settings.Mail.empty(), "-smtp", options.Smtp, "-notify mailto:ADDRESS"));
  TRY(OnlyWith(!settings.Mail.empty(), "-smtp-from", options.SmtpFrom, "-notify mailto:ADDRESS"));
  TRY(OnlyWith(!settings.Mail.empty(), "-smtp-password-file", options.SmtpPasswordFile, "-notify mailto:ADDRESS"));
  TRY(OnlyWith(!settings.TelegramChats.empty(), "-telegram-token-file", options.TelegramTokenFile,
               "-notify telegram:CHAT_ID"));
  TRY(OnlyWith(!settings.TelegramChats.empty(), "-telegram-api", options.TelegramApi, "-notify telegram:CHAT_ID"));
  if (!options.NotifyHeartbeat.empty() && !IsWebhookUrl(options.NotifyHeartbeat))
    return Refused(T("not a webhook URL"), "-notify-heartbeat", options.NotifyHeartbeat, UrlForms());
  settings.Heartbeat = options.NotifyHeartbeat;
  if (!settings.Mail.empty()) TRY(CheckMailOptions(options, settings, disk));
  if (!settings.TelegramChats.empty()) TRY(CheckTelegramOptions(options, settings, disk));
  return settings;
}

TResult<> RefuseNotifyOptions(const TOptions& options) {
  for (const auto& [name, value] :
       {std::pair{"-notify", &options.Notify}, std::pair{"-smtp", &options.Smtp}, std::pair{"-smtp-from", &options.SmtpFrom},
        std::pair{"-smtp-password-file", &options.SmtpPasswordFile},
        std::pair{"-telegram-token-file", &options.TelegramTokenFile}, std::pair{"-telegram-api", &options.TelegramApi},
        std::pair{"-notify-heartbeat", &options.NotifyHeartbeat}}) {
    if (!value->empty()) return Refused(T("goes only with -c p, which configures Prometheus"), name, *value);
  }
  return {};
}

}  // namespace prometheus
