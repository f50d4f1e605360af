#include "src/prometheus/alertmanager_receivers.h"

#include <re2/re2.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "src/prometheus/alert_rules_text.h"

namespace prometheus {

namespace {

constexpr char kOwnHeader[] = "# Written by tavi-monitoring in place of the package's example";

// A double-quoted YAML scalar on one line: JSON's string form is one.
std::string Q(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A matcher list that holds the tool's alerts of that name (all of them without one).
std::string Matchers(const std::string& alertname) {
  std::string list = "[";
  if (!alertname.empty()) list += Q("alertname=\"" + alertname + "\"") + ", ";
  return list + Q(std::string(kOriginLabel) + "=\"" + kOrigin + "\"") + "]";
}

std::string MailConfig(const std::string& to, const TNotifySettings& s, const TReceiverContext& c,
                       const TTemplateTexts& texts) {
  const std::string from = s.From.empty() ? "alertmanager@" + c.HostName : s.From;
  std::string item = "      - to: " + Q(to) + "\n        from: " + Q(from) + "\n        smarthost: " +
                     Q(s.Server.Host + ":" + std::to_string(s.Server.Port)) + "\n        hello: " + Q(c.HostName) +
                     "\n        require_tls: " + (s.Server.Loopback ? "false" : "true") + "\n";
  if (!s.Server.User.empty()) {
    item += "        auth_username: " + Q(s.Server.User) + "\n        auth_password_file: " + Q(c.PasswordFile) + "\n";
  }
  return item + "        headers:\n          Subject: " + Q(texts.Subject) + "\n        text: " + Q(texts.MailBody) +
         "\n        html: \"\"\n";
}

std::string TelegramConfig(int64_t chat, const TNotifySettings& s, const TTemplateTexts& texts) {
  std::string item = "      - bot_token: " + Q(s.TelegramToken) + "\n        chat_id: " + std::to_string(chat) + "\n";
  if (!s.TelegramApi.empty()) item += "        api_url: " + Q(s.TelegramApi) + "\n";
  return item + "        parse_mode: \"HTML\"\n        message: " + Q(texts.Telegram) + "\n        send_resolved: true\n";
}

std::string WebhookConfig(const std::string& url, bool resolved) {
  return "      - url: " + Q(url) + "\n        send_resolved: " + (resolved ? "true" : "false") + "\n";
}

std::string Route(const std::string& matchers, const char* receiver, const std::string& groupBy, const char* wait,
                  const char* interval, const char* repeat, bool goOn) {
  return "  - matchers: " + matchers + "\n    receiver: " + Q(receiver) + "\n    group_by: " + groupBy +
         "\n    group_wait: " + wait + "\n    group_interval: " + interval + "\n    repeat_interval: " + repeat +
         (goOn ? "\n    continue: true" : "");
}

// Every line of the items indented by two blanks more.
std::string Indented(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    size_t pos = 0;
    while (pos < item.size()) {
      const size_t nl = std::min(item.find('\n', pos), item.size());
      out += "  " + item.substr(pos, nl - pos) + "\n";
      pos = nl + 1;
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> ReceiverItems(const TNotifySettings& s, const TReceiverContext& c) {
  const TTemplateTexts texts = TemplateTexts(c.Translate, c.Grafana);
  std::string tool = "  - name: " + Q(kToolReceiver) + "\n";
  if (!c.OwnerNote.empty()) tool += "    " + c.OwnerNote + "\n";
  if (!s.Mail.empty()) {
    tool += "    email_configs:\n";
    for (const std::string& to : s.Mail) tool += MailConfig(to, s, c, texts);
  }
  if (!s.Webhooks.empty()) {
    tool += "    webhook_configs:\n";
    for (const std::string& url : s.Webhooks) tool += WebhookConfig(url, true);
  }
  if (!s.TelegramChats.empty()) {
    tool += "    telegram_configs:\n";
    for (const int64_t chat : s.TelegramChats) tool += TelegramConfig(chat, s, texts);
  }
  std::string heartbeat = "  - name: " + Q(kHeartbeatReceiver) + "\n";
  if (!s.Heartbeat.empty()) heartbeat += "    webhook_configs:\n" + WebhookConfig(s.Heartbeat, false);
  tool.pop_back();
  heartbeat.pop_back();
  return {tool, heartbeat};
}

std::vector<std::string> RouteItems() {
  const std::string tool = Q(kToolReceiver);
  return {
      Route(Matchers(kWatchdog), kHeartbeatReceiver, "[\"alertname\"]", "0s", "1m", "1m", false),
      Route(Matchers(kTestAlert), kToolReceiver, "[" + Q(kTestRunLabel) + "]", "0s", "10s", "4h", false),
      Route(Matchers(""), kToolReceiver, "[\"alertname\", \"instance\"]", "30s", "5m", "4h", true),
  };
}

std::string OwnConfigText(const TNotifySettings& settings, const TReceiverContext& context, const std::string& kept) {
  return std::string(kOwnHeader) + " (kept as\n# " + kept +
         ", which tavi-monitoring -u p puts back). Each tavi-monitoring -c p -notify writes it whole\n"
         "# again: to make it a file of your own, remove its first line.\n"
         "route:\n  receiver: " + Q(kToolReceiver) + "\n"
         "  group_by: [\"alertname\", \"instance\"]\n  group_wait: 30s\n  group_interval: 5m\n  repeat_interval: 4h\n"
         "  routes:\n" + Indented(RouteItems()) +
         "inhibit_rules:\n"
         "  - source_matchers: [\"severity=\\\"critical\\\"\"]\n"
         "    target_matchers: [\"severity=\\\"warning\\\"\"]\n"
         "    equal: [\"instance\"]\n"
         "receivers:\n" + Indented(ReceiverItems(settings, context));
}

bool IsOwnConfig(const std::string& text) { return text.starts_with(kOwnHeader); }

std::string OwnerNote(unsigned uid, unsigned gid, unsigned mode) {
  char note[128];
  std::snprintf(note, sizeof note, "# tavi-monitoring found this file as %u:%u %04o", uid, gid, mode & 07777);
  return note;
}

std::optional<TOwnerBefore> ReadOwnerNote(const std::string& text) {
  static const RE2 note(R"((?m)^[ \t]*# tavi-monitoring found this file as ([0-9]{1,10}):([0-9]{1,10}) ([0-7]{4})[ \t\r]*$)");
  TOwnerBefore owner;
  std::string mode;
  if (!RE2::PartialMatch(text, note, &owner.Uid, &owner.Gid, &mode)) return std::nullopt;
  owner.Mode = static_cast<unsigned>(std::stoul(mode, nullptr, 8));
  return owner;
}

}  // namespace prometheus
