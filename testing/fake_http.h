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
  // answers every query); a URL without one fails as a closed port does. A body comes in
  // pieces of PieceSize bytes, and one larger than the question takes fails as curl's does
  // once that much was read.
  void Stream(const std::vector<THttpQuestion>& questions, const TReader& read) override;

  const std::vector<std::string>& Asked() const { return asked_; }
  // The questions asked beyond this host, by GetGiven.
  const std::vector<std::string>& Given() const { return given_; }
  // The questions that posted a body, as asked.
  struct TPosted {
    std::string Url, Body, ContentType;
  };
  const std::vector<TPosted>& Posted() const { return posted_; }
  // The most each question took, by URL, as last asked.
  const std::map<std::string, size_t>& Caps() const { return caps_; }

  size_t PieceSize = 7;  // small and odd: readers meet pieces cut anywhere
  size_t MaxBytes = 64u << 20;  // where a question names none

 private:
  TResult<THttpResponse> Answered(const std::string& url);

  std::map<std::string, std::function<TResult<THttpResponse>()>> answers_;
  std::vector<std::string> asked_;
  std::vector<std::string> given_;
  std::vector<TPosted> posted_;
  std::map<std::string, size_t> caps_;
};

}  // namespace platform
