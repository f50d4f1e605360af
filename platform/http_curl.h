#pragma once
// THttp through libcurl: proxies ignored, no redirects followed, this host only (also where
// a name resolves: each connection's address is checked before it is made).
#include "platform/http.h"

namespace platform {

class TCurlHttp : public THttp {
 public:
  explicit TCurlHttp(THttpLimits limits = {});
  ~TCurlHttp() override;
  TCurlHttp(const TCurlHttp&) = delete;
  TCurlHttp& operator=(const TCurlHttp&) = delete;

  void Stream(const std::vector<THttpQuestion>& questions, const TReader& read) override;

 private:
  // The questions, each to loopback or to given, the one address beyond it allowed ("": none).
  std::vector<TResult<THttpResponse>> Ask(const std::vector<std::string>& urls, const std::string& given);

  THttpLimits limits_;
  void* multi_ = nullptr;  // one CURLM handle, whose connection cache keeps connections to a service open
};

}  // namespace platform
