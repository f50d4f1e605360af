#pragma once
// The texts of the tool's notifications, as Alertmanager's templates: the e-mail's subject and
// body and the Telegram message, in the language of the run. They name the alert, the host, the
// severity, the summary and the description (which states the value, formatted per rule), and
// link to Grafana where it is configured on this host. Every word comes from the catalogue,
// which is outside input: it is made a literal of the template language (and of HTML for
// Telegram) before it goes in.
#include <functional>
#include <string>

namespace prometheus {

using TTranslate = std::function<std::string(const std::string&)>;

struct TTemplateTexts {
  std::string Subject;   // the e-mail's Subject header
  std::string MailBody;  // the e-mail's text/plain part
  std::string Telegram;  // the Telegram message, parse mode HTML
};

// grafana: the URL of Grafana's home dashboard, "" where Grafana is not configured here.
TTemplateTexts TemplateTexts(const TTranslate& translate, const std::string& grafana);

// text as a literal of Go's template language: "{{" cannot open an action.
std::string TemplateLiteral(const std::string& text);

}  // namespace prometheus
