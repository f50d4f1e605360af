#include "src/prometheus/notify_templates.h"

#include <gtest/gtest.h>

#include <map>

namespace prometheus {
namespace {

TEST(TemplateLiterals, TextCannotOpenAnActionNorATag) {
  EXPECT_EQ(TemplateLiteral("a {{ .Foo }} b"), "a {{ \"{{\" }} .Foo }} b");
  EXPECT_EQ(TemplateLiteral("{{{"), "{{ \"{{\" }}{");
  EXPECT_EQ(TemplateLiteral("plain } text {"), "plain } text {");
}

// A catalogue is outside input: a translation with template or HTML syntax in it shows as text,
// and one that lost its place for a value still carries the value.
TEST(TemplateTexts, TranslationsAreLiteralsAndKeepTheirValues) {
  const std::map<std::string, std::string> catalogue = {
      {"Host: %s", "Узел {{ .Secret }} <i>%s</i>"},
      {"Severity: %s", "Важность"},
      {"FIRING", "ТРЕВОГА"},
      {"%s on %s", "%s на %s"},
  };
  const TTranslate translate = [&](const std::string& id) {
    const auto found = catalogue.find(id);
    return found == catalogue.end() ? id : found->second;
  };
  const TTemplateTexts texts = TemplateTexts(translate, "http://grafana.example.org:3000/?a=1&b=2");
  EXPECT_NE(texts.MailBody.find("Узел {{ \"{{\" }} .Secret }} <i>{{ .Labels.instance }}</i>"), std::string::npos)
      << texts.MailBody;
  EXPECT_NE(texts.MailBody.find("Важность {{ .Labels.severity }}"), std::string::npos);
  EXPECT_NE(texts.Telegram.find("Узел {{ \"{{\" }} .Secret }} &lt;i&gt;{{ .Labels.instance }}&lt;/i&gt;"),
            std::string::npos)
      << texts.Telegram;
  EXPECT_EQ(texts.Subject,
            "[{{ if eq .Status \"firing\" }}ТРЕВОГА{{ else }}RESOLVED{{ end }}] {{ .CommonLabels.alertname }} на "
            "{{ .CommonLabels.instance }}");
  EXPECT_NE(texts.MailBody.find("Dashboards: http://grafana.example.org:3000/?a=1&b=2"), std::string::npos);
  EXPECT_NE(texts.Telegram.find("<a href=\"http://grafana.example.org:3000/?a=1&amp;b=2\">Dashboards</a>"),
            std::string::npos);
}

TEST(TemplateTexts, EveryFieldOfTheAlertIsNamedAndGrafanaOnlyWhereItIsConfigured) {
  const TTemplateTexts texts = TemplateTexts([](const std::string& id) { return id; }, "");
  for (const char* field : {"{{ .Labels.alertname }}", "{{ .Labels.instance }}", "{{ .Labels.severity }}",
                            "{{ .Annotations.summary }}", "{{ .Annotations.description }}"}) {
    EXPECT_NE(texts.MailBody.find(field), std::string::npos) << field;
  }
  for (const char* field : {"{{ .Labels.instance }}", "{{ .Labels.severity }}", "{{ .Annotations.summary }}",
                            "{{ .Annotations.description }}", "{{ .CommonLabels.alertname }}"}) {
    EXPECT_NE(texts.Telegram.find(field), std::string::npos) << field;
  }
  EXPECT_EQ(texts.MailBody.find("Dashboards"), std::string::npos);
  EXPECT_EQ(texts.Telegram.find("href"), std::string::npos);
}

}  // namespace
}  // namespace prometheus
