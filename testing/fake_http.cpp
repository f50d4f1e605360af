#include "testing/fake_http.h"

namespace platform {

void TFakeHttp::Answer(const std::string& url, std::string body, long status) {
  On(url, [response = THttpResponse{status, std::move(body)}]() -> TResult<THttpResponse> { return response; });
}

void TFakeHttp::Fail(const std::string& url, std::string err) {
  On(url, [err = std::move(err)]() -> TResult<THttpResponse> { return platform::Fail(ErrorKind::Command, err); });
}

void TFakeHttp::On(const std::string& url, std::function<TResult<THttpResponse>()> answer) {
  answers_.insert_or_assign(url, std::move(answer));
}

TResult<THttpResponse> TFakeHttp::Get(const std::string& url) {
  asked_.push_back(url);
  auto it = answers_.find(url);
  if (it != answers_.end()) return it->second();
  const std::function<TResult<THttpResponse>()>* best = nullptr;
  size_t length = 0;
  for (const auto& [key, answer] : answers_) {
    if (key.size() > length && url.compare(0, key.size(), key) == 0) {
      best = &answer;
      length = key.size();
    }
  }
  if (best) return (*best)();
  return platform::Fail(TError{ErrorKind::Command, "", "", url + ": Failed to connect: Connection refused"});
}

TResult<THttpResponse> TFakeHttp::Post(const std::string& url, const std::string& body, const std::string& contentType) {
  posted_.push_back({url, body, contentType});
  return Get(url);
}

}  // namespace platform
