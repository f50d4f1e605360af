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
  TResult<THttpResponse> Post(const std::string& url, const std::string& body, const std::string& contentType) override;
  std::vector<TResult<THttpResponse>> GetAll(const std::vector<std::string>& urls) override;

  // One question: a GET, or a POST where ContentType is set.
  struct TRequest {
    std::string Url;
    std::string Body;
    std::string ContentType;
  };

 private:
  std::vector<TResult<THttpResponse>> Perform(const std::vector<TRequest>& requests);

  THttpLimits limits_;
  void* multi_ = nullptr;  // one CURLM handle, whose connection cache keeps connections to a service open
};

}  // namespace platform
