#include "testing/fake_http.h"

namespace platform {

void TFakeHttp::Answer(const std::string& url, std::string body, long status) {
  answers_[url] = {THttpResponse{status, std::move(body)}, std::nullopt};
}

void TFakeHttp::Fail(const std::string& url, std::string err) { answers_[url] = {THttpResponse{}, std::move(err)}; }

std::pair<THttpResponse, utils::Error> TFakeHttp::Get(const std::string& url) {
  asked_.push_back(url);
  auto it = answers_.find(url);
  if (it != answers_.end()) return it->second;
  const std::pair<THttpResponse, utils::Error>* best = nullptr;
  size_t length = 0;
  for (const auto& [key, answer] : answers_) {
    if (key.size() > length && url.compare(0, key.size(), key) == 0) {
      best = &answer;
      length = key.size();
    }
  }
  if (best) return *best;
  return {THttpResponse{}, url + ": Failed to connect: Connection refused"};
}

}  // namespace platform
