#pragma once
// The Prometheus section's options as the command line gives them, before any is checked.
#include <string>

namespace prometheus {

struct TOptions {
  std::string Network;        // -n; its default is the host's network, found at start-up
  std::string Port = "9100";  // -p
  std::string SettingsFile;   // -f
  // Past one server (with -c p): this server's shard of the hosts, and the central store that
  // it sends its samples to as well.
  std::string Shard;                    // -shard K/N
  std::string RemoteWrite;              // -remote-write URL
  std::string RemoteWriteUser;          // -remote-write-user
  std::string RemoteWritePasswordFile;  // -remote-write-password-file
  // Where alerts go (prometheus/notify_options.h); all empty: Alertmanager's configuration stays.
  std::string Notify;             // -notify: mailto:, http(s):// and telegram: items
  std::string Smtp;               // -smtp smtp://[USER@]HOST[:PORT]; "" is smtp://localhost:25
  std::string SmtpFrom;           // -smtp-from; "" is alertmanager@ and the host's name
  std::string SmtpPasswordFile;   // -smtp-password-file
  std::string TelegramTokenFile;  // -telegram-token-file
  std::string TelegramApi;        // -telegram-api; "" is Telegram's own
  std::string NotifyHeartbeat;    // -notify-heartbeat: the watchdog's webhook
};

}  // namespace prometheus
