#include "src/status/http_json.h"

#include <cctype>

#include "utils/escape.h"

namespace status {

using platform::TResult;

namespace {

std::unexpected<platform::TError> Unanswered(std::string why) {
  return platform::Fail(platform::ErrorKind::JsonDecode, std::move(why));
}

TResult<nlohmann::json> JsonAnswer(const std::string& url, const TResult<platform::THttpResponse>& answer) {
  if (!answer) return platform::Fail(answer.error());
  const platform::THttpResponse& response = *answer;
  // Prometheus answers a failed API question with an error status and a JSON reason.
  nlohmann::json doc = nlohmann::json::parse(response.Body, nullptr, false);
  if (response.Status != 200) {
    std::string reason = doc.is_object() ? Text(doc, "error") : "";
    return Unanswered(url + ": HTTP " + std::to_string(response.Status) + (reason.empty() ? "" : ": " + reason));
  }
  if (doc.is_discarded()) return Unanswered(url + ": the answer is no JSON");
  return doc;
}

TResult<nlohmann::json> PrometheusData(const std::string& url, TResult<nlohmann::json> answer) {
  if (!answer) return answer;
  nlohmann::json& doc = *answer;
  if (!doc.is_object() || Text(doc, "status") != "success" || !doc.contains("data")) {
    const std::string reason = doc.is_object() ? Text(doc, "error") : "";
    return Unanswered(url + ": " + (reason.empty() ? "no data in the answer" : reason));
  }
  return std::move(doc["data"]);
}

}  // namespace

TResult<nlohmann::json> GetJson(platform::THttp& http, const std::string& url) { return JsonAnswer(url, http.Get(url)); }

TResult<nlohmann::json> PrometheusDataOf(const std::string& url, const TResult<platform::THttpResponse>& answer) {
  return PrometheusData(url, JsonAnswer(url, answer));
}

TResult<nlohmann::json> GetPrometheusData(platform::THttp& http, const std::string& url) {
  return PrometheusData(url, GetJson(http, url));
}

std::vector<TResult<nlohmann::json>> GetPrometheusDataAll(platform::THttp& http, const std::vector<std::string>& urls) {
  const auto answers = http.GetAll(urls);
  std::vector<TResult<nlohmann::json>> data;
  for (size_t i = 0; i < urls.size(); ++i) data.push_back(PrometheusData(urls[i], JsonAnswer(urls[i], answers[i])));
  return data;
}

std::string Text(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return "";
  auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string Printable(std::string text) { return utils::MaskControls(text); }

std::string QueryEscape(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace status
