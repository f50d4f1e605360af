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
  // Answered as Get answers; also recorded in Given.
  TResult<THttpResponse> GetGiven(const std::string& url) override;

  const std::vector<std::string>& Asked() const { return asked_; }
  // The questions asked beyond loopback, by GetGiven.
  const std::vector<std::string>& Given() const { return given_; }

 private:
  std::map<std::string, std::function<TResult<THttpResponse>()>> answers_;
  std::vector<std::string> asked_;
  std::vector<std::string> given_;
};

}  // namespace platform
