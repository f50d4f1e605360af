#include "src/prometheus/notify_templates.h"

#include <initializer_list>

#include "utils/catalog.h"
#include "utils/escape.h"

namespace prometheus {

namespace {

// A Telegram message holds at most 4096 characters: a group of many alerts shows the first ones.
constexpr int kTelegramAlerts = 10;
constexpr char kTime[] = "{{ .StartsAt.Format \"2006-01-02 15:04:05 MST\" }}";
constexpr char kEnded[] = "{{ .EndsAt.Format \"2006-01-02 15:04:05 MST\" }}";

// A literal of the kind at hand (template, or template of HTML).
using TLiteral = std::string (*)(const std::string&);

std::string Template(const std::string& text) { return TemplateLiteral(text); }
std::string Html(const std::string& text) { return TemplateLiteral(utils::HtmlEscape(text)); }

// The translation of id made a literal, its "%s" places filled with template actions in order;
// an action whose place the translation lost follows it, so that nothing is lost.
std::string Fill(const TTranslate& translate, TLiteral literal, const char* id,
                 std::initializer_list<std::string> actions) {
  std::string text = literal(translate(id));
  size_t from = 0;
  for (const std::string& action : actions) {
    const size_t at = text.find("%s", from);
    if (at == std::string::npos) {
      text += " " + action;
      from = text.size();
      continue;
    }
    text.replace(at, 2, action);
    from = at + action.size();
  }
  return text;
}

// FIRING or RESOLVED, as the notification's status says.
std::string Status(const TTranslate& translate, TLiteral literal, const std::string& of) {
  return "{{ if eq " + of + " \"firing\" }}" + literal(translate(N_("FIRING"))) + "{{ else }}" +
         literal(translate(N_("RESOLVED"))) + "{{ end }}";
}

std::string Heading(const TTranslate& translate, TLiteral literal) {
  return "[" + Status(translate, literal, ".Status") + "] " +
         Fill(translate, literal, N_("%s on %s"), {"{{ .CommonLabels.alertname }}", "{{ .CommonLabels.instance }}"});
}

std::string MailBody(const TTranslate& translate, const std::string& grafana) {
  const TLiteral l = Template;
  std::string body = "{{ range .Alerts }}" + Status(translate, l, ".Status") + ": {{ .Labels.alertname }}\n" +
                     Fill(translate, l, N_("Host: %s"), {"{{ .Labels.instance }}"}) + "\n" +
                     Fill(translate, l, N_("Severity: %s"), {"{{ .Labels.severity }}"}) + "\n" +
                     Fill(translate, l, N_("Summary: %s"), {"{{ .Annotations.summary }}"}) + "\n" +
                     Fill(translate, l, N_("Details: %s"), {"{{ .Annotations.description }}"}) + "\n" +
                     Fill(translate, l, N_("Since: %s"), {kTime}) + "\n" + "{{ if eq .Status \"resolved\" }}" +
                     Fill(translate, l, N_("Ended: %s"), {kEnded}) + "\n{{ end }}\n{{ end }}";
  if (!grafana.empty()) body += Fill(translate, l, N_("Dashboards: %s"), {Template(grafana)}) + "\n";
  return body;
}

std::string Telegram(const TTranslate& translate, const std::string& grafana) {
  const TLiteral l = Html;
  const std::string most = std::to_string(kTelegramAlerts);
  std::string text = "<b>" + Heading(translate, l) + "</b>\n{{ range $i, $a := .Alerts }}{{ if lt $i " + most +
                     " }}\n<b>{{ .Annotations.summary }}</b>\n" +
                     Fill(translate, l, N_("Host: %s"), {"{{ .Labels.instance }}"}) + "\n" +
                     Fill(translate, l, N_("Severity: %s"), {"{{ .Labels.severity }}"}) + "\n" +
                     "{{ .Annotations.description }}\n{{ end }}{{ end }}{{ if gt (len .Alerts) " + most + " }}\n" +
                     Fill(translate, l, N_("%s alerts in all"), {"{{ len .Alerts }}"}) + "\n{{ end }}";
  if (!grafana.empty()) {
    text += "\n<a href=\"" + Html(grafana) + "\">" + Html(translate(N_("Dashboards"))) + "</a>";
  }
  return text;
}

}  // namespace

std::string TemplateLiteral(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "{{") == 0) {
      out += "{{ \"{{\" }}";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

TTemplateTexts TemplateTexts(const TTranslate& translate, const std::string& grafana) {
  return {Heading(translate, Template), MailBody(translate, grafana), Telegram(translate, grafana)};
}

}  // namespace prometheus
