#pragma once
// THttp through libcurl: proxies ignored, no redirects followed, loopback only.
#include "platform/http.h"

namespace platform {

class TCurlHttp : public THttp {
 public:
  explicit TCurlHttp(THttpLimits limits = {});
  ~TCurlHttp() override;
  TCurlHttp(const TCurlHttp&) = delete;
  TCurlHttp& operator=(const TCurlHttp&) = delete;

  std::pair<THttpResponse, utils::Error> Get(const std::string& url) override;

 private:
  THttpLimits limits_;
  void* handle_;  // one CURL easy handle, reused so that connections to the same service are too
};

}  // namespace platform
