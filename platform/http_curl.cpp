#include "platform/http_curl.h"

#include <curl/curl.h>
#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <chrono>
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

// What arrived of an answer and is not read yet, and how much came in all.
struct TSink {
  std::string Waiting;
  size_t Max = 0;
  size_t Got = 0;
  bool TooLarge = false;
  bool Paused = false;
};

// An answer that is not being read keeps this much waiting; then curl stops taking it in until
// its reader comes to it.
constexpr size_t kWaitingAtMost = 64u << 10;

size_t Write(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<TSink*>(user);
  const size_t n = size * count;
  if (sink->Waiting.size() >= kWaitingAtMost) {
    sink->Paused = true;
    return CURL_WRITEFUNC_PAUSE;  // curl hands the same piece again once the transfer goes on
  }
  if (sink->Got + n > sink->Max) {
    sink->TooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  sink->Got += n;
  sink->Waiting.append(data, n);
  return n;
}

}  // namespace

std::optional<THttpUrl> ParseHttpUrl(const std::string& text) {
  GlobalInit();
  std::unique_ptr<CURLU, TUrlDeleter> url(Curl().Url());
  if (!url || Curl().UrlSet(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  THttpUrl parts{lower(Part(url.get(), CURLUPART_SCHEME)), lower(Part(url.get(), CURLUPART_HOST))};
  if ((parts.Scheme != "http" && parts.Scheme != "https") || parts.Host.empty()) return std::nullopt;
  parts.Credentials = !Part(url.get(), CURLUPART_USER).empty() || !Part(url.get(), CURLUPART_PASSWORD).empty();
  parts.Extras = !Part(url.get(), CURLUPART_QUERY).empty() || !Part(url.get(), CURLUPART_FRAGMENT).empty();
  return parts;
}

namespace {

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
  const std::optional<THttpUrl> url = ParseHttpUrl(text);
  if (!url) return false;
  // curl has normalised any IPv4 form (127.1, 0x7f.1) to four decimal parts by now.
  return url->Host == "localhost" || IsLoopbackAddress(NormalAddress(url->Host));
}

bool IsThisHostUrl(const std::string& text, const std::vector<std::string>& own) {
  if (IsLoopbackUrl(text)) return true;
  const std::optional<THttpUrl> url = ParseHttpUrl(text);
  const std::string address = url ? NormalAddress(url->Host) : "";
  return !address.empty() && std::find(own.begin(), own.end(), address) != own.end();
}

bool IsThisHostUrl(const std::string& text) { return IsThisHostUrl(text, OwnAddresses()); }

namespace {

using TClock = std::chrono::steady_clock;

struct TEasyDeleter {
  void operator()(CURL* c) const { Curl().EasyCleanup(c); }
};

struct TListDeleter {
  void operator()(curl_slist* l) const { Curl().SlistFreeAll(l); }
};

// One question in flight: its handle, what waits of its answer, and why it failed.
struct TTransfer {
  std::string Url;
  const THttpQuestion* Question = nullptr;
  std::unique_ptr<curl_slist, TListDeleter> Headers;  // outlives the handle that sends them
  std::unique_ptr<CURL, TEasyDeleter> Easy;
  TSink Sink;
  std::string Given;  // the piece the reader has now
  char Message[CURL_ERROR_SIZE] = "";
  std::optional<std::string> Err;
  bool Done = false;
  long Status = 0;
  TClock::time_point Until;
  std::string Late;  // why it failed where it is not done by Until
};

long Milliseconds(TClock::duration d) {
  return std::max(1L, static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(d).count()));
}

void SetUp(TTransfer& t, const THttpLimits& limits, TAllowed& allowed, TClock::time_point now) {
  CURL* curl = t.Easy.get();
  if (!t.Question->Given) {
    Curl().EasySetopt(curl, CURLOPT_OPENSOCKETFUNCTION, OpenAllowed);
    Curl().EasySetopt(curl, CURLOPT_OPENSOCKETDATA, &allowed);
  }
  Curl().EasySetopt(curl, CURLOPT_URL, t.Url.c_str());
  Curl().EasySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  Curl().EasySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // An http_proxy in root's environment must not send questions about this host elsewhere.
  Curl().EasySetopt(curl, CURLOPT_NOPROXY, "*");
  Curl().EasySetopt(curl, CURLOPT_NOSIGNAL, 1L);
  const long total = Milliseconds(t.Until - now);
  Curl().EasySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(total, static_cast<long>(limits.Connect.count())));
  // The transfer ends by t.Until, which Await keeps to; curl's own limit, a second later, is
  // only there in case.
  Curl().EasySetopt(curl, CURLOPT_TIMEOUT_MS, total + 1000);
  Curl().EasySetopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.Sink.Max));
  Curl().EasySetopt(curl, CURLOPT_WRITEFUNCTION, Write);
  Curl().EasySetopt(curl, CURLOPT_WRITEDATA, &t.Sink);
  Curl().EasySetopt(curl, CURLOPT_ERRORBUFFER, t.Message);
  Curl().EasySetopt(curl, CURLOPT_USERAGENT, "tavi-monitoring");
  Curl().EasySetopt(curl, CURLOPT_PRIVATE, &t);
  if (t.Question->ContentType.empty()) return;
  // The body is sent as it is, with its length: no Expect: 100-continue round trip.
  t.Headers.reset(Curl().SlistAppend(Curl().SlistAppend(nullptr, ("Content-Type: " + t.Question->ContentType).c_str()),
                                     "Expect:"));
  Curl().EasySetopt(curl, CURLOPT_HTTPHEADER, t.Headers.get());
  Curl().EasySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.Question->Body.size()));
  Curl().EasySetopt(curl, CURLOPT_POSTFIELDS, t.Question->Body.data());
}

// The transfer ends here: taken off the multi handle, with why it failed, if it did.
void End(CURLM* multi, TTransfer& t, std::optional<std::string> err) {
  if (t.Easy) {
    Curl().EasyGetinfo(t.Easy.get(), CURLINFO_RESPONSE_CODE, &t.Status);
    Curl().MultiRemoveHandle(multi, t.Easy.get());
    Curl().EasySetopt(t.Easy.get(), CURLOPT_ERRORBUFFER, nullptr);
    t.Easy.reset();
  }
  if (err && !t.Err) t.Err = t.Url + ": " + *err;
  t.Done = true;
}

void Finish(CURLM* multi, TTransfer& t, CURLcode code) {
  if (t.Sink.TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    End(multi, t, "answer larger than " + std::to_string(t.Sink.Max) + " bytes");
  } else if (code != CURLE_OK) {
    End(multi, t, t.Message[0] ? std::string(t.Message) : Curl().EasyStrerror(code));
  } else {
    End(multi, t, std::nullopt);
  }
}

// Lets curl move every transfer on and ends those it reports done; false where curl fails.
bool Perform(CURLM* multi) {
  int running = 0;
  if (Curl().MultiPerform(multi, &running) != CURLM_OK) return false;
  int left = 0;
  while (CURLMsg* msg = Curl().MultiInfoRead(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    void* owner = nullptr;
    Curl().EasyGetinfo(msg->easy_handle, CURLINFO_PRIVATE, &owner);
    if (owner) Finish(multi, *static_cast<TTransfer*>(owner), msg->data.result);
  }
  return true;
}

// Moves the transfers on until t has a piece waiting or has ended: by its time limit at the
// latest, which holds also while curl is told to wait.
void Await(CURLM* multi, TTransfer& t) {
  while (t.Sink.Waiting.empty() && !t.Done) {
    const auto now = TClock::now();
    if (now >= t.Until) return End(multi, t, t.Late);
    if (t.Sink.Paused) {
      t.Sink.Paused = false;
      Curl().EasyPause(t.Easy.get(), CURLPAUSE_CONT);  // may hand the piece it held back at once
      continue;
    }
    if (!Perform(multi)) return End(multi, t, "the transfer did not complete");
    if (t.Sink.Waiting.empty() && !t.Done) {
      Curl().MultiPoll(multi, nullptr, 0, static_cast<int>(std::min(100L, Milliseconds(t.Until - now))), nullptr);
    }
  }
}

class TCurlBody : public THttpBody {
 public:
  TCurlBody(CURLM* multi, TTransfer& t) : multi_(multi), t_(t) {}

  TResult<std::string_view> Next() override {
    Await(multi_, t_);
    t_.Given.clear();
    if (!t_.Sink.Waiting.empty()) {
      std::swap(t_.Given, t_.Sink.Waiting);
      return std::string_view(t_.Given);
    }
    if (t_.Err) return Fail(TError{ErrorKind::Command, "", "", *t_.Err});
    return std::string_view();
  }

  // The HTTP status, once the answer began; why none came otherwise.
  TResult<long> Status() {
    Await(multi_, t_);
    if (t_.Err && t_.Sink.Got == 0) return Fail(TError{ErrorKind::Command, "", "", *t_.Err});
    if (!t_.Done) Curl().EasyGetinfo(t_.Easy.get(), CURLINFO_RESPONSE_CODE, &t_.Status);
    return t_.Status;
  }

 private:
  CURLM* multi_;
  TTransfer& t_;
};

// Makes t's handle and adds it, or says why it cannot be asked.
void Start(CURLM* multi, TTransfer& t, const THttpLimits& limits, TAllowed& allowed, TClock::time_point now) {
  if (!multi) {
    t.Err = Curl().Missing.empty() ? "libcurl could not be set up" : Curl().Missing;
    t.Done = true;
    return;
  }
  if (!t.Question->Given && !IsThisHostUrl(t.Url, allowed.Own)) {
    t.Err = "refused: " + t.Url + " is not a loopback address nor one of this host's";
    t.Done = true;
    return;
  }
  if (now >= t.Until) return End(multi, t, "not asked: the time for all questions is used up");
  t.Easy.reset(Curl().EasyInit());
  if (!t.Easy) return End(multi, t, "libcurl could not be set up");
  SetUp(t, limits, allowed, now);
  if (Curl().MultiAddHandle(multi, t.Easy.get()) != CURLM_OK) {
    t.Easy.reset();
    End(multi, t, "libcurl could not start the question");
  }
}

}  // namespace

// libcurl is loaded and set up by the first question, so that a run that asks none loads none.
TCurlHttp::TCurlHttp(THttpLimits limits) : limits_(limits) {}

TCurlHttp::~TCurlHttp() {
  if (multi_) Curl().MultiCleanup(static_cast<CURLM*>(multi_));
}

void TCurlHttp::Stream(const std::vector<THttpQuestion>& questions, const TReader& read) {
  if (!multi_ && !questions.empty()) {
    GlobalInit();
    multi_ = Curl().MultiInit();
  }
  CURLM* multi = static_cast<CURLM*>(multi_);
  TAllowed allowed{questions.empty() ? std::vector<std::string>{} : OwnAddresses()};
  const auto now = TClock::now();
  const auto until = limits_.Deadline ? std::min(now + limits_.Total, *limits_.Deadline) : now + limits_.Total;
  // Addresses are stable while curl holds them: no growth after set-up.
  std::vector<TTransfer> transfers(questions.size());
  for (size_t i = 0; i < questions.size(); ++i) {
    TTransfer& t = transfers[i];
    t.Url = questions[i].Url;
    t.Question = &questions[i];
    t.Sink.Max = questions[i].MaxBytes ? questions[i].MaxBytes : limits_.MaxBytes;
    t.Until = until;
    t.Late = until < now + limits_.Total ? "timed out: the time for all questions is used up"
                                         : "timed out after " + std::to_string(limits_.Total.count()) + " milliseconds";
    Start(multi, t, limits_, allowed, now);
  }
  for (size_t i = 0; i < transfers.size(); ++i) {
    TTransfer& t = transfers[i];
    TCurlBody body(multi, t);
    read(i, body.Status(), body);
    // What the reader left unread is not fetched; its connection goes.
    if (!t.Done) End(multi, t, std::nullopt);
    t.Sink.Waiting = std::string();
    t.Given = std::string();
  }
}

}  // namespace platform
