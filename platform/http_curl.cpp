#include "platform/http_curl.h"

#include <curl/curl.h>
#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "platform/curl_library.h"
#include "platform/host_addresses.h"

namespace platform {

namespace {

struct TGlobal {
  TGlobal() { Curl().GlobalInit(CURL_GLOBAL_DEFAULT); }
  ~TGlobal() { Curl().GlobalCleanup(); }
};

void GlobalInit() { static TGlobal global; }

struct TUrlDeleter {
  void operator()(CURLU* u) const { Curl().UrlCleanup(u); }
};

struct TPartDeleter {
  void operator()(char* p) const { Curl().Free(p); }
};

// The URL's part as curl's own parser sees it (the same parser that makes the request).
std::string Part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (Curl().UrlGet(url, part, &raw, 0) != CURLUE_OK || !raw) return "";
  std::unique_ptr<char, TPartDeleter> owned(raw);
  return raw;
}

struct TSink {
  std::string* body;
  size_t max;
  bool tooLarge = false;
};

size_t Write(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<TSink*>(user);
  const size_t n = size * count;
  if (sink->body->size() + n > sink->max) {
    sink->tooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  sink->body->append(data, n);
  return n;
}

}  // namespace

namespace {

// The host of an http(s) URL as curl's own parser reads it, in lower case; nothing for another
// scheme or no URL.
std::optional<std::string> HttpHost(const std::string& text) {
  GlobalInit();
  std::unique_ptr<CURLU, TUrlDeleter> url(Curl().Url());
  if (!url || Curl().UrlSet(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  std::string scheme = Part(url.get(), CURLUPART_SCHEME);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string host = Part(url.get(), CURLUPART_HOST);
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  return host;
}

bool IsLoopbackAddress(const std::string& address) {
  static const RE2 v4(R"(127\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3}))");
  int a = 0, b = 0, c = 0;
  return address == "::1" || (RE2::FullMatch(address, v4, &a, &b, &c) && a <= 255 && b <= 255 && c <= 255);
}

// The addresses a transfer may connect to, as curl's socket call asks.
struct TAllowed {
  std::vector<std::string> Own;
};

curl_socket_t OpenAllowed(void* user, curlsocktype, curl_sockaddr* address) {
  const auto* allowed = static_cast<const TAllowed*>(user);
  const std::string text = AddressText(&address->addr);
  const bool ok = IsLoopbackAddress(text) || std::find(allowed->Own.begin(), allowed->Own.end(), text) != allowed->Own.end();
  if (text.empty() || !ok) return CURL_SOCKET_BAD;
  return ::socket(address->family, address->socktype, address->protocol);
}

}  // namespace

bool IsLoopbackUrl(const std::string& text) {
  const std::optional<std::string> host = HttpHost(text);
  if (!host) return false;
  // curl has normalised any IPv4 form (127.1, 0x7f.1) to four decimal parts by now.
  return *host == "localhost" || IsLoopbackAddress(NormalAddress(*host));
}

bool IsThisHostUrl(const std::string& text, const std::vector<std::string>& own) {
  if (IsLoopbackUrl(text)) return true;
  const std::optional<std::string> host = HttpHost(text);
  const std::string address = host ? NormalAddress(*host) : "";
  return !address.empty() && std::find(own.begin(), own.end(), address) != own.end();
}

bool IsThisHostUrl(const std::string& text) { return IsThisHostUrl(text, OwnAddresses()); }

namespace {

struct TEasyDeleter {
  void operator()(CURL* c) const { Curl().EasyCleanup(c); }
};

struct TListDeleter {
  void operator()(curl_slist* l) const { Curl().SlistFreeAll(l); }
};

// One question in flight: its handle, where its answer goes, and curl's words on a failure.
struct TTransfer {
  std::string Url;
  const TCurlHttp::TRequest* Request = nullptr;
  std::unique_ptr<CURL, TEasyDeleter> Easy;
  std::unique_ptr<curl_slist, TListDeleter> Headers;
  THttpResponse Response;
  TSink Sink;
  char Message[CURL_ERROR_SIZE] = "";
  std::optional<std::string> Err;
};

void SetUp(TTransfer& t, const THttpLimits& limits, TAllowed& allowed) {
  CURL* curl = t.Easy.get();
  Curl().EasySetopt(curl, CURLOPT_OPENSOCKETFUNCTION, OpenAllowed);
  Curl().EasySetopt(curl, CURLOPT_OPENSOCKETDATA, &allowed);
  Curl().EasySetopt(curl, CURLOPT_URL, t.Url.c_str());
  Curl().EasySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  Curl().EasySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // An http_proxy in root's environment must not send questions about this host elsewhere.
  Curl().EasySetopt(curl, CURLOPT_NOPROXY, "*");
  Curl().EasySetopt(curl, CURLOPT_NOSIGNAL, 1L);
  Curl().EasySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.Connect.count()));
  Curl().EasySetopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.Total.count()));
  Curl().EasySetopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.MaxBytes));
  Curl().EasySetopt(curl, CURLOPT_WRITEFUNCTION, Write);
  Curl().EasySetopt(curl, CURLOPT_WRITEDATA, &t.Sink);
  Curl().EasySetopt(curl, CURLOPT_ERRORBUFFER, t.Message);
  Curl().EasySetopt(curl, CURLOPT_USERAGENT, "tavi-monitoring");
  Curl().EasySetopt(curl, CURLOPT_PRIVATE, &t);
  if (t.Request->ContentType.empty()) return;
  // The body is sent as it is, with its length: no Expect: 100-continue round trip.
  t.Headers.reset(Curl().SlistAppend(Curl().SlistAppend(nullptr, ("Content-Type: " + t.Request->ContentType).c_str()),
                                     "Expect:"));
  Curl().EasySetopt(curl, CURLOPT_HTTPHEADER, t.Headers.get());
  Curl().EasySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.Request->Body.size()));
  Curl().EasySetopt(curl, CURLOPT_POSTFIELDS, t.Request->Body.data());
}

void Finish(TTransfer& t, CURLcode code, const THttpLimits& limits) {
  if (t.Sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    t.Response.Body.clear();
    t.Err = t.Url + ": answer larger than " + std::to_string(limits.MaxBytes) + " bytes";
  } else if (code != CURLE_OK) {
    t.Response.Body.clear();
    t.Err = t.Url + ": " + (t.Message[0] ? std::string(t.Message) : Curl().EasyStrerror(code));
  } else {
    Curl().EasyGetinfo(t.Easy.get(), CURLINFO_RESPONSE_CODE, &t.Response.Status);
  }
}

// The answers of the transfers, in their order, once the loop has ended.
std::vector<TResult<THttpResponse>> Collect(CURLM* multi, std::vector<TTransfer>& transfers, const THttpLimits& limits) {
  int left = 0;
  while (CURLMsg* msg = multi ? Curl().MultiInfoRead(multi, &left) : nullptr) {
    if (msg->msg != CURLMSG_DONE) continue;
    void* owner = nullptr;
    Curl().EasyGetinfo(msg->easy_handle, CURLINFO_PRIVATE, &owner);
    if (owner) {
      TTransfer& t = *static_cast<TTransfer*>(owner);
      Finish(t, msg->data.result, limits);
      Curl().MultiRemoveHandle(multi, t.Easy.get());
      Curl().EasySetopt(t.Easy.get(), CURLOPT_ERRORBUFFER, nullptr);
      t.Easy.reset();
    }
  }
  std::vector<TResult<THttpResponse>> answers;
  for (TTransfer& t : transfers) {
    if (t.Easy) {  // never reported done: the loop stopped on a curl failure
      Curl().MultiRemoveHandle(multi, t.Easy.get());
      t.Response = {};
      t.Err = t.Url + ": the transfer did not complete";
    }
    if (t.Err) {
      answers.push_back(Fail(TError{ErrorKind::Command, "", "", std::move(*t.Err)}));
    } else {
      answers.push_back(std::move(t.Response));
    }
  }
  return answers;
}

}  // namespace

// libcurl is loaded and set up by the first question, so that a run that asks none loads none.
TCurlHttp::TCurlHttp(THttpLimits limits) : limits_(limits) {}

TCurlHttp::~TCurlHttp() {
  if (multi_) Curl().MultiCleanup(static_cast<CURLM*>(multi_));
}

TResult<THttpResponse> TCurlHttp::Get(const std::string& url) { return GetAll({url}).front(); }

TResult<THttpResponse> TCurlHttp::Post(const std::string& url, const std::string& body, const std::string& contentType) {
  return Perform({{url, body, contentType.empty() ? "application/octet-stream" : contentType}}).front();
}

std::vector<TResult<THttpResponse>> TCurlHttp::GetAll(const std::vector<std::string>& urls) {
  std::vector<TRequest> requests;
  for (const std::string& url : urls) requests.push_back({url, "", ""});
  return Perform(requests);
}

std::vector<TResult<THttpResponse>> TCurlHttp::Perform(const std::vector<TRequest>& requests) {
  if (!multi_ && !requests.empty()) {
    GlobalInit();
    multi_ = Curl().MultiInit();
  }
  // Addresses are stable while curl holds them: no growth after set-up.
  std::vector<TTransfer> transfers(requests.size());
  CURLM* multi = static_cast<CURLM*>(multi_);
  TAllowed allowed{OwnAddresses()};
  for (size_t i = 0; i < requests.size(); ++i) {
    TTransfer& t = transfers[i];
    t.Url = requests[i].Url;
    t.Request = &requests[i];
    t.Sink = {&t.Response.Body, limits_.MaxBytes};
    if (!multi) {
      t.Err = Curl().Missing.empty() ? "libcurl could not be set up" : Curl().Missing;
    } else if (!IsThisHostUrl(t.Url, allowed.Own)) {
      t.Err = "refused: " + t.Url + " is not a loopback address nor one of this host's";
    } else if (t.Easy.reset(Curl().EasyInit()); !t.Easy) {
      t.Err = "libcurl could not be set up";
    } else {
      SetUp(t, limits_, allowed);
      if (Curl().MultiAddHandle(multi, t.Easy.get()) != CURLM_OK) {
        t.Err = "libcurl could not start " + t.Url;
        t.Easy.reset();
      }
    }
  }
  // Each transfer ends by its own time limits, so this loop ends too.
  for (int running = 1; multi && running > 0;) {
    if (Curl().MultiPerform(multi, &running) != CURLM_OK) break;
    if (running > 0 && Curl().MultiPoll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) break;
  }
  return Collect(multi, transfers, limits_);
}

}  // namespace platform
