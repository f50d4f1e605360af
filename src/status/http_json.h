#pragma once
// JSON answers of the services' HTTP interfaces.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/http.h"

namespace status {

// GET url and parse its answer; a failure for no answer, a status other than 200, or an
// answer that is no JSON.
platform::TResult<nlohmann::json> GetJson(platform::THttp& http, const std::string& url);

// The "data" of a Prometheus API answer ({"status": "success", "data": ...}); a failure also
// for a status other than success.
platform::TResult<nlohmann::json> GetPrometheusData(platform::THttp& http, const std::string& url);

// The "data" of answer, the answer to a Prometheus API question to url, as GetPrometheusData reads it.
platform::TResult<nlohmann::json> PrometheusDataOf(const std::string& url,
                                                   const platform::TResult<platform::THttpResponse>& answer);

// GetPrometheusData of every url, asked side by side.
std::vector<platform::TResult<nlohmann::json>> GetPrometheusDataAll(platform::THttp& http,
                                                                    const std::vector<std::string>& urls);

// A JSON value's text when it is a string, else "".
std::string Text(const nlohmann::json& value, const char* key);

// text with every terminal control (C0, DEL, C1, bidirectional overrides) replaced by "?":
// services' texts go to a terminal.
std::string Printable(std::string text);

// text for a URL query value.
std::string QueryEscape(const std::string& text);

}  // namespace status
