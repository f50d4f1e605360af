#pragma once
// Questions to the monitoring services' HTTP interfaces on this host. Only loopback is ever
// asked, with short time limits and a bounded answer, so that a dead or hostile service can
// neither hang the program nor fill its memory.
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>

#include "utils/error.h"

namespace platform {

struct THttpLimits {
  std::chrono::milliseconds Connect{2000};
  std::chrono::milliseconds Total{5000};
  size_t MaxBytes = 64u << 20;  // a Prometheus with thousands of targets answers in a few MB
};

struct THttpResponse {
  long Status = 0;  // the HTTP status code
  std::string Body;
};

class THttp {
 public:
  virtual ~THttp() = default;
  // GET url; the error is set when no complete answer came (refused, timed out, too large,
  // not a loopback address). Any HTTP status is an answer.
  virtual std::pair<THttpResponse, utils::Error> Get(const std::string& url) = 0;
};

// Whether url is http(s) to 127.0.0.0/8, ::1 or localhost: the only hosts ever asked.
bool IsLoopbackUrl(const std::string& url);

}  // namespace platform
