#pragma once
// THttp for tests: answers come from a table by URL; every question is recorded.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/http.h"

namespace platform {

class TFakeHttp : public THttp {
 public:
  // url answers with status and body.
  void Answer(const std::string& url, std::string body, long status = 200);
  // url fails without an answer, with err.
  void Fail(const std::string& url, std::string err);
  // url is answered by answer at each question, as a service whose state changes answers.
  void On(const std::string& url, std::function<TResult<THttpResponse>()> answer);

  // The entry of url itself, else of the longest entry that begins url (so "…/api/v1/query"
  // answers every query); a URL without one fails as a closed port does.
  TResult<THttpResponse> Get(const std::string& url) override;
  // Answered from the same table; what was posted is kept.
  TResult<THttpResponse> Post(const std::string& url, const std::string& body, const std::string& contentType) override;

  const std::vector<std::string>& Asked() const { return asked_; }
  struct TPosted {
    std::string Url, Body, ContentType;
  };
  const std::vector<TPosted>& Posted() const { return posted_; }

 private:
  std::vector<TPosted> posted_;
  std::map<std::string, std::function<TResult<THttpResponse>()>> answers_;
  std::vector<std::string> asked_;
};

}  // namespace platform
