#pragma once
// JSON answers of the services' HTTP interfaces: small ones as documents, large ones read as
// they stream (src/status/json_stream.h).
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/http.h"
#include "src/status/json_stream.h"

namespace status {

// The largest small answer: a readiness text, Grafana's health, Prometheus's runtime state.
inline constexpr size_t kSmallAnswer = 64u << 10;

// GET question and parse its answer as a document; a failure for no answer, a status other than
// 200, or an answer that is no JSON or nested too deep.
platform::TResult<nlohmann::json> GetJson(platform::THttp& http, const platform::THttpQuestion& question);

// The "data" of a Prometheus API answer ({"status": "success", "data": ...}) as a document, of
// one that Stream handed over; a failure also for a status other than success.
platform::TResult<nlohmann::json> PrometheusData(const std::string& url, const platform::TResult<long>& status,
                                                 platform::THttpBody& body);

// question asked alone, and the "data" of its answer as PrometheusData reads it.
platform::TResult<nlohmann::json> GetPrometheusData(platform::THttp& http, const platform::THttpQuestion& question);

// A Prometheus API answer that Stream handed over, read by reader as it streams; the same
// failures, and reader's refusal.
platform::TResult<> ReadPrometheusAnswer(const std::string& url, const platform::TResult<long>& status,
                                         platform::THttpBody& body, TJsonReader& reader);

// A JSON value's text when it is a string, else "".
std::string Text(const nlohmann::json& value, const char* key);

// text with every terminal control (C0, DEL, C1, bidirectional overrides) replaced by "?":
// services' texts go to a terminal.
std::string Printable(std::string text);

// text for a URL query value.
std::string QueryEscape(const std::string& text);

}  // namespace status
