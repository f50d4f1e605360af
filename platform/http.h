#pragma once
// Questions to the monitoring services' HTTP interfaces on this host, and the few things posted
// to them (a test alert). Only this host is ever asked (loopback, or an address of its own
// interfaces where a service listens only there), with short time limits and a bounded answer,
// so that a dead or hostile service can neither hang the program nor fill its memory.
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"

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
  // GET url; it fails when no complete answer came (refused, timed out, too large, not an
  // address of this host), saying why after the URL. Any HTTP status is an answer.
  virtual TResult<THttpResponse> Get(const std::string& url) = 0;

  // POST body (of type contentType, such as "application/json") to url; it fails as Get does.
  virtual TResult<THttpResponse> Post(const std::string& url, const std::string& body, const std::string& contentType) = 0;

  // GET every url at once (a service answers slow questions side by side), the answers in the
  // order of urls. One at a time unless an implementation does better.
  virtual std::vector<TResult<THttpResponse>> GetAll(const std::vector<std::string>& urls) {
    std::vector<TResult<THttpResponse>> answers;
    for (const std::string& url : urls) answers.push_back(Get(url));
    return answers;
  }
};

// Whether url is http(s) to 127.0.0.0/8, ::1 or localhost.
bool IsLoopbackUrl(const std::string& url);
// Whether url is http(s) to loopback or to an address among own (this host's addresses, as
// platform::OwnAddresses lists them): the only hosts ever asked. A name other than localhost is
// not looked up, and so not asked.
bool IsThisHostUrl(const std::string& url, const std::vector<std::string>& own);
bool IsThisHostUrl(const std::string& url);

}  // namespace platform
