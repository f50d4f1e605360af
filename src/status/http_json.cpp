#include "src/status/http_json.h"

#include <cctype>

#include "utils/escape.h"

namespace status {

namespace {

std::pair<nlohmann::json, utils::Error> JsonAnswer(const std::string& url, const platform::THttpResponse& response,
                                                   const utils::Error& err) {
  if (err) return {nullptr, err};
  // Prometheus answers a failed API question with an error status and a JSON reason.
  nlohmann::json doc = nlohmann::json::parse(response.Body, nullptr, false);
  if (response.Status != 200) {
    std::string reason = doc.is_object() ? Text(doc, "error") : "";
    return {nullptr, url + ": HTTP " + std::to_string(response.Status) + (reason.empty() ? "" : ": " + reason)};
  }
  if (doc.is_discarded()) return {nullptr, url + ": the answer is no JSON"};
  return {std::move(doc), std::nullopt};
}

std::pair<nlohmann::json, utils::Error> PrometheusData(const std::string& url, std::pair<nlohmann::json, utils::Error> answer) {
  auto& [doc, err] = answer;
  if (err) return {nullptr, err};
  if (!doc.is_object() || Text(doc, "status") != "success" || !doc.contains("data")) {
    const std::string reason = doc.is_object() ? Text(doc, "error") : "";
    return {nullptr, url + ": " + (reason.empty() ? "no data in the answer" : reason)};
  }
  return {std::move(doc["data"]), std::nullopt};
}

}  // namespace

std::pair<nlohmann::json, utils::Error> GetJson(platform::THttp& http, const std::string& url) {
  auto [response, err] = http.Get(url);
  return JsonAnswer(url, response, err);
}

std::pair<nlohmann::json, utils::Error> GetPrometheusData(platform::THttp& http, const std::string& url) {
  return PrometheusData(url, GetJson(http, url));
}

std::vector<std::pair<nlohmann::json, utils::Error>> GetPrometheusDataAll(platform::THttp& http,
                                                                         const std::vector<std::string>& urls) {
  const auto answers = http.GetAll(urls);
  std::vector<std::pair<nlohmann::json, utils::Error>> data;
  for (size_t i = 0; i < urls.size(); ++i)
    data.push_back(PrometheusData(urls[i], JsonAnswer(urls[i], answers[i].first, answers[i].second)));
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
