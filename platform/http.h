#pragma once
// Questions to the monitoring services' HTTP interfaces on this host, and the few things posted
// to them (a test alert). Only this host is ever asked (loopback, or an address of its own
// interfaces where a service listens only there), with short time limits and a bounded answer,
// so that a dead or hostile service can neither hang the program nor fill its memory.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace platform {

struct THttpLimits {
  std::chrono::milliseconds Connect{2000};
  std::chrono::milliseconds Total{5000};
  // The largest answer taken where a question names none.
  size_t MaxBytes = 64u << 20;
  // When every question has ended, answered or not (-status: its start plus Total); a question
  // asked later is not sent. None: each question has Total of its own.
  std::optional<std::chrono::steady_clock::time_point> Deadline = std::nullopt;
};

// A question: the URL and the largest answer it takes (0: the limits' MaxBytes); a POST of Body
// where ContentType (such as "application/json") is set, a GET otherwise.
struct THttpQuestion {
  std::string Url;
  size_t MaxBytes = 0;
  std::string Body = {};
  std::string ContentType = {};
  // The one address beyond this host that the administrator gave for a check (Grafana's data
  // source on a central store): asked exactly at that URL, whatever its host, with the same
  // limits, no proxy and no redirect. No other question leaves this host.
  bool Given = false;
};

struct THttpResponse {
  long Status = 0;  // the HTTP status code
  std::string Body;
};

// The body of one answer as it arrives.
class THttpBody {
 public:
  virtual ~THttpBody() = default;
  // The next piece, valid until the next call; "" at the end. A failure where the transfer
  // ends without the whole answer (timed out, cut off, larger than the question takes).
  virtual TResult<std::string_view> Next() = 0;
};

class THttp {
 public:
  virtual ~THttp() = default;

  // The HTTP status of an answer, or why none came (refused, timed out, not an address of this
  // host), saying why after the URL; and its body, read as far as the reader wants.
  using TReader = std::function<void(size_t index, const TResult<long>& status, THttpBody& body)>;

  // Asks every question at once (a service answers slow questions side by side) and hands the
  // answers to read one after another, in the order of questions, each as it streams: only the
  // answer being read is taken in; the others wait, a few pieces each. What read leaves unread
  // of a body is not fetched.
  virtual void Stream(const std::vector<THttpQuestion>& questions, const TReader& read) = 0;

  // Whole answers. GET url; it fails when no complete answer came (refused, timed out, too
  // large, not an address of this host), saying why after the URL. Any HTTP status is an answer.
  TResult<THttpResponse> Get(const std::string& url) { return std::move(GetAll({THttpQuestion{url}}).front()); }
  TResult<THttpResponse> Get(const THttpQuestion& question) { return std::move(GetAll({question}).front()); }
  // GET url, the address the administrator gave (THttpQuestion::Given).
  TResult<THttpResponse> GetGiven(const std::string& url) { return Get(THttpQuestion{url, 0, {}, {}, true}); }
  // POST body of type contentType to url; it fails as Get does.
  TResult<THttpResponse> Post(const std::string& url, std::string body, std::string contentType) {
    return Get(THttpQuestion{url, 0, std::move(body), std::move(contentType)});
  }
  // Every question asked at once, the answers in the order of questions.
  std::vector<TResult<THttpResponse>> GetAll(const std::vector<THttpQuestion>& questions);
  std::vector<TResult<THttpResponse>> GetAll(const std::vector<std::string>& urls);
};

// Whether url is http(s) to 127.0.0.0/8, ::1 or localhost.
bool IsLoopbackUrl(const std::string& url);
// Whether url is http(s) to loopback or to an address among own (this host's addresses, as
// platform::OwnAddresses lists them): the only hosts ever asked. A name other than localhost is
// not looked up, and so not asked.
bool IsThisHostUrl(const std::string& url, const std::vector<std::string>& own);
bool IsThisHostUrl(const std::string& url);

// An http or https URL as curl reads it (the parser that makes the request).
struct THttpUrl {
  std::string Scheme;  // "http" or "https", in lower case
  std::string Host;
  bool Credentials = false;  // a user or password written in the URL
  bool Extras = false;       // a query or a fragment
};
// Nothing for anything else: another scheme, no host, a text curl does not take as a URL.
std::optional<THttpUrl> ParseHttpUrl(const std::string& url);

}  // namespace platform
