#include "platform/http.h"

namespace platform {

std::vector<TResult<THttpResponse>> THttp::GetAll(const std::vector<THttpQuestion>& questions) {
  std::vector<TResult<THttpResponse>> answers;
  answers.reserve(questions.size());
  Stream(questions, [&](size_t, const TResult<long>& status, THttpBody& body) {
    if (!status) {
      answers.push_back(Fail(status.error()));
      return;
    }
    THttpResponse response{*status, ""};
    for (;;) {
      auto piece = body.Next();
      if (!piece) {
        answers.push_back(Fail(piece.error()));
        return;
      }
      if (piece->empty()) break;
      response.Body.append(*piece);
    }
    answers.push_back(std::move(response));
  });
  return answers;
}

std::vector<TResult<THttpResponse>> THttp::GetAll(const std::vector<std::string>& urls) {
  std::vector<THttpQuestion> questions;
  for (const std::string& url : urls) questions.push_back({url});
  return GetAll(questions);
}

}  // namespace platform
