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

  TResult<THttpResponse> Get(const std::string& url) override;
  std::vector<TResult<THttpResponse>> GetAll(const std::vector<std::string>& urls) override;

 private:
  THttpLimits limits_;
  void* multi_ = nullptr;  // one CURLM handle, whose connection cache keeps connections to a service open
};

}  // namespace platform
