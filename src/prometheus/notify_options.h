#pragma once
// Where the tool's alerts go: the notification options of -c p, checked before any section
// starts. A value that is wrong ends the run with exit 2, naming the option, the value and what
// it takes; a secret file that others may read or that is not root's, naming the file and its
// mode. The secrets themselves are read here, once, and never shown.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "platform/error.h"
#include "src/prometheus/options.h"

namespace prometheus {

// The mail server of -smtp.
struct TMailServer {
  std::string Host = "localhost";
  uint16_t Port = 25;
  std::string User;  // percent-decoded; "" sends no login
  // Only a server on loopback is spoken to without STARTTLS.
  bool Loopback = true;
};

// The destinations of -notify and -notify-heartbeat, with what reaches them.
struct TNotifySettings {
  std::vector<std::string> Mail;       // mailto: addresses, in the order given
  std::vector<std::string> Webhooks;   // http(s) URLs
  std::vector<int64_t> TelegramChats;  // chat ids
  TMailServer Server;
  std::string From;      // -smtp-from; "" is alertmanager@ and the host's name
  std::string Password;  // of -smtp-password-file, without its line end; "" without a user
  std::string TelegramToken;
  std::string TelegramApi;  // "" is Telegram's own
  std::string Heartbeat;    // -notify-heartbeat; "" sends the watchdog nowhere
  std::string HostName;     // this host's: the sender's default domain, the greeting to the server
  bool Any() const { return !Mail.empty() || !Webhooks.empty() || !TelegramChats.empty(); }
};

// Whether any notification option is given.
bool NotifyOptionsGiven(const TOptions& options);

// The notification options, checked; nothing where none is given (Alertmanager's configuration
// is then left as it is). disk reads the secret files.
platform::TResult<std::optional<TNotifySettings>> CheckNotifyOptions(const TOptions& options, platform::TDisk& disk);

// The refusal of the first notification option given, for a run that does not configure
// Prometheus; success where none is given.
platform::TResult<> RefuseNotifyOptions(const TOptions& options);

// Whether text is an e-mail address Alertmanager's mail parser takes as it is: local@domain,
// the local part of dot-separated atoms, the domain a host name.
bool IsMailAddress(const std::string& text);
// Whether text is an http or https URL with a host (a name, an IPv4 or a bracketed IPv6
// address), an optional port from 1 to 65535 and nothing a list, YAML or a log line could take
// for something else (blanks, quotes, commas, control characters), and no credentials.
bool IsWebhookUrl(const std::string& text);
// A Telegram chat id: a signed 64-bit decimal number other than 0.
std::optional<int64_t> ParseChatId(const std::string& text);
// -smtp: smtp://[USER@]HOST[:PORT]; an "@" in USER percent-encoded. Nothing where the value is
// not of that form; why says what is wrong.
std::optional<TMailServer> ParseMailServer(const std::string& text, std::string& why);

}  // namespace prometheus
