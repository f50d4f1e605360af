#include "platform/http_curl.h"

#include <curl/curl.h>
#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <memory>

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

TCurlHttp::TCurlHttp(THttpLimits limits) : limits_(limits) {
  GlobalInit();
  handle_ = curl_easy_init();
}

TCurlHttp::~TCurlHttp() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

std::pair<THttpResponse, utils::Error> TCurlHttp::Get(const std::string& url) {
  THttpResponse response;
  if (!handle_) return {response, "libcurl could not be set up"};
  if (!IsLoopbackUrl(url)) return {response, "refused: " + url + " is not a loopback address"};
  CURL* curl = static_cast<CURL*>(handle_);
  curl_easy_reset(curl);
  TSink sink{&response.Body, limits_.MaxBytes};
  char message[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // An http_proxy in root's environment must not send questions about this host elsewhere.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.Connect.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.Total.count()));
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.MaxBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "tavi-monitoring");
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    response.Body.clear();
    return {response, url + ": answer larger than " + std::to_string(limits_.MaxBytes) + " bytes"};
  }
  if (code != CURLE_OK) {
    response.Body.clear();
    return {response, url + ": " + (message[0] ? std::string(message) : curl_easy_strerror(code))};
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.Status);
  return {response, std::nullopt};
}

}  // namespace platform
