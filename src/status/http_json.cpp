#include "src/status/http_json.h"

#include <cctype>

#include "utils/escape.h"

namespace status {

using platform::TResult;

namespace {

std::unexpected<platform::TError> Unanswered(std::string why) {
  return platform::Fail(platform::ErrorKind::JsonDecode, std::move(why));
}

TResult<std::string> WholeBody(platform::THttpBody& body) {
  std::string text;
  for (;;) {
    TRY_VALUE(const std::string_view piece, body.Next());
    if (piece.empty()) return text;
    text.append(piece);
  }
}

TResult<nlohmann::json> JsonAnswer(const std::string& url, const TResult<platform::THttpResponse>& answer) {
  if (!answer) return platform::Fail(answer.error());
  const platform::THttpResponse& response = *answer;
  std::string why;
  std::optional<nlohmann::json> doc = ParseSmall(response.Body, why);
  // Prometheus answers a failed API question with an error status and a JSON reason.
  if (response.Status != 200) {
    const std::string reason = doc && doc->is_object() ? Text(*doc, "error") : "";
    return Unanswered(url + ": HTTP " + std::to_string(response.Status) + (reason.empty() ? "" : ": " + reason));
  }
  if (!doc) return Unanswered(url + ": " + why);
  return std::move(*doc);
}

// Why a Prometheus API answer has no data: its own reason, or none given.
std::unexpected<platform::TError> NoData(const std::string& url, const std::string& reason) {
  return Unanswered(url + ": " + (reason.empty() ? "no data in the answer" : reason));
}

}  // namespace

TResult<nlohmann::json> GetJson(platform::THttp& http, const platform::THttpQuestion& question) {
  return JsonAnswer(question.Url, http.Get(question));
}

TResult<nlohmann::json> GetPrometheusData(platform::THttp& http, const platform::THttpQuestion& question) {
  TResult<nlohmann::json> data = platform::Fail(platform::ErrorKind::Command, question.Url + ": not asked");
  http.Stream({question}, [&](size_t, const TResult<long>& status, platform::THttpBody& body) {
    data = PrometheusData(question.Url, status, body);
  });
  return data;
}

TResult<nlohmann::json> PrometheusData(const std::string& url, const TResult<long>& status, platform::THttpBody& body) {
  if (!status) return platform::Fail(status.error());
  TRY_VALUE(std::string text, WholeBody(body));
  TRY_VALUE(nlohmann::json doc, JsonAnswer(url, platform::THttpResponse{*status, std::move(text)}));
  if (!doc.is_object() || Text(doc, "status") != "success" || !doc.contains("data")) {
    return NoData(url, doc.is_object() ? Text(doc, "error") : "");
  }
  return std::move(doc["data"]);
}

TResult<> ReadPrometheusAnswer(const std::string& url, const TResult<long>& status, platform::THttpBody& body,
                               TJsonReader& reader) {
  if (!status) return platform::Fail(status.error());
  const TResult<> read = ReadJson(body, reader);
  if (*status != 200) {
    const std::string reason = reader.Top("error");
    return Unanswered(url + ": HTTP " + std::to_string(*status) + (reason.empty() ? "" : ": " + reason));
  }
  // A transfer's failure names the URL already; the parser's does not.
  if (!read) return read.error().Kind == platform::ErrorKind::JsonDecode ? Unanswered(url + ": " + read.error().Text())
                                                                         : platform::Fail(read.error());
  if (reader.Top("status") != "success" || !reader.HasTop("data")) return NoData(url, reader.Top("error"));
  return {};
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
