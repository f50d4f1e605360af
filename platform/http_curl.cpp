#include "platform/http_curl.h"

#include <curl/curl.h>
#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>

namespace platform {

namespace {

struct TGlobal {
  TGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~TGlobal() { curl_global_cleanup(); }
};

void GlobalInit() { static TGlobal global; }

struct TUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

struct TPartDeleter {
  void operator()(char* p) const { curl_free(p); }
};

// The URL's part as curl's own parser sees it (the same parser that makes the request).
std::string Part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || !raw) return "";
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

bool IsLoopbackUrl(const std::string& text) {
  GlobalInit();
  std::unique_ptr<CURLU, TUrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  std::string scheme = Part(url.get(), CURLUPART_SCHEME);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http" && scheme != "https") return false;
  std::string host = Part(url.get(), CURLUPART_HOST);
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  if (host == "localhost" || host == "[::1]") return true;
  // curl has normalised any IPv4 form (127.1, 0x7f.1) to four decimal parts by now.
  static const RE2 v4(R"(127\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3}))");
  int a = 0, b = 0, c = 0;
  return RE2::FullMatch(host, v4, &a, &b, &c) && a <= 255 && b <= 255 && c <= 255;
}

namespace {

using TClock = std::chrono::steady_clock;

struct TEasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// One question in flight: its handle, what waits of its answer, and why it failed.
struct TTransfer {
  std::string Url;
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

void SetUp(TTransfer& t, const THttpLimits& limits, TClock::time_point now) {
  CURL* curl = t.Easy.get();
  curl_easy_setopt(curl, CURLOPT_URL, t.Url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // An http_proxy in root's environment must not send questions about this host elsewhere.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  const long total = Milliseconds(t.Until - now);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(total, static_cast<long>(limits.Connect.count())));
  // The transfer ends by t.Until, which Await keeps to; curl's own limit, a second later, is
  // only there in case.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, total + 1000);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.Sink.Max));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t.Sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, t.Message);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "tavi-monitoring");
  curl_easy_setopt(curl, CURLOPT_PRIVATE, &t);
}

// The transfer ends here: taken off the multi handle, with why it failed, if it did.
void End(CURLM* multi, TTransfer& t, std::optional<std::string> err) {
  if (t.Easy) {
    curl_easy_getinfo(t.Easy.get(), CURLINFO_RESPONSE_CODE, &t.Status);
    curl_multi_remove_handle(multi, t.Easy.get());
    curl_easy_setopt(t.Easy.get(), CURLOPT_ERRORBUFFER, nullptr);
    t.Easy.reset();
  }
  if (err && !t.Err) t.Err = t.Url + ": " + *err;
  t.Done = true;
}

void Finish(CURLM* multi, TTransfer& t, CURLcode code) {
  if (t.Sink.TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    End(multi, t, "answer larger than " + std::to_string(t.Sink.Max) + " bytes");
  } else if (code != CURLE_OK) {
    End(multi, t, t.Message[0] ? std::string(t.Message) : curl_easy_strerror(code));
  } else {
    End(multi, t, std::nullopt);
  }
}

// Lets curl move every transfer on and ends those it reports done; false where curl fails.
bool Perform(CURLM* multi) {
  int running = 0;
  if (curl_multi_perform(multi, &running) != CURLM_OK) return false;
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    void* owner = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &owner);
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
      curl_easy_pause(t.Easy.get(), CURLPAUSE_CONT);  // may hand the piece it held back at once
      continue;
    }
    if (!Perform(multi)) return End(multi, t, "the transfer did not complete");
    if (t.Sink.Waiting.empty() && !t.Done) {
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min(100L, Milliseconds(t.Until - now))), nullptr);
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
    if (!t_.Done) curl_easy_getinfo(t_.Easy.get(), CURLINFO_RESPONSE_CODE, &t_.Status);
    return t_.Status;
  }

 private:
  CURLM* multi_;
  TTransfer& t_;
};

// Makes t's handle and adds it, or says why it cannot be asked.
void Start(CURLM* multi, TTransfer& t, const THttpLimits& limits, TClock::time_point now) {
  if (!multi) return End(multi, t, "libcurl could not be set up");
  if (!IsLoopbackUrl(t.Url)) {
    t.Err = "refused: " + t.Url + " is not a loopback address";
    t.Done = true;
    return;
  }
  if (now >= t.Until) return End(multi, t, "not asked: the time for all questions is used up");
  t.Easy.reset(curl_easy_init());
  if (!t.Easy) return End(multi, t, "libcurl could not be set up");
  SetUp(t, limits, now);
  if (curl_multi_add_handle(multi, t.Easy.get()) != CURLM_OK) {
    t.Easy.reset();
    End(multi, t, "libcurl could not start the question");
  }
}

}  // namespace

TCurlHttp::TCurlHttp(THttpLimits limits) : limits_(limits) {
  GlobalInit();
  multi_ = curl_multi_init();
}

TCurlHttp::~TCurlHttp() {
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void TCurlHttp::Stream(const std::vector<THttpQuestion>& questions, const TReader& read) {
  CURLM* multi = static_cast<CURLM*>(multi_);
  const auto now = TClock::now();
  const auto until = limits_.Deadline ? std::min(now + limits_.Total, *limits_.Deadline) : now + limits_.Total;
  // Addresses are stable while curl holds them: no growth after set-up.
  std::vector<TTransfer> transfers(questions.size());
  for (size_t i = 0; i < questions.size(); ++i) {
    TTransfer& t = transfers[i];
    t.Url = questions[i].Url;
    t.Sink.Max = questions[i].MaxBytes ? questions[i].MaxBytes : limits_.MaxBytes;
    t.Until = until;
    t.Late = until < now + limits_.Total ? "timed out: the time for all questions is used up"
                                         : "timed out after " + std::to_string(limits_.Total.count()) + " milliseconds";
    Start(multi, t, limits_, now);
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
