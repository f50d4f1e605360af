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
  THttpLimits limits_;
  void* multi_ = nullptr;  // one CURLM handle, whose connection cache keeps connections to a service open
};

}  // namespace platform
