#include "testing/fake_http.h"

#include <algorithm>

namespace platform {

namespace {

// A stored body handed out in pieces, cut off where the question's limit ends.
class TPieces : public THttpBody {
 public:
  TPieces(const std::string& body, size_t piece, size_t max, std::string url)
      : body_(body), piece_(piece), max_(max), url_(std::move(url)) {}

  TResult<std::string_view> Next() override {
    const size_t end = std::min(body_.size(), max_);
    if (at_ >= end) {
      if (body_.size() > max_) return platform::Fail(ErrorKind::Command, url_ + ": answer larger than " + std::to_string(max_) + " bytes");
      return std::string_view();
    }
    const std::string_view piece = std::string_view(body_).substr(at_, std::min(piece_, end - at_));
    at_ += piece.size();
    return piece;
  }

 private:
  const std::string& body_;
  size_t piece_, max_;
  std::string url_;
  size_t at_ = 0;
};

class TNoBody : public THttpBody {
 public:
  TResult<std::string_view> Next() override { return std::string_view(); }
};

}  // namespace

void TFakeHttp::Answer(const std::string& url, std::string body, long status) {
  On(url, [response = THttpResponse{status, std::move(body)}]() -> TResult<THttpResponse> { return response; });
}

void TFakeHttp::Fail(const std::string& url, std::string err) {
  On(url, [err = std::move(err)]() -> TResult<THttpResponse> { return platform::Fail(ErrorKind::Command, err); });
}

void TFakeHttp::On(const std::string& url, std::function<TResult<THttpResponse>()> answer) {
  answers_.insert_or_assign(url, std::move(answer));
}

TResult<THttpResponse> TFakeHttp::Answered(const std::string& url) {
  asked_.push_back(url);
  auto it = answers_.find(url);
  if (it != answers_.end()) return it->second();
  const std::function<TResult<THttpResponse>()>* best = nullptr;
  size_t length = 0;
  for (const auto& [key, answer] : answers_) {
    if (key.size() > length && url.compare(0, key.size(), key) == 0) {
      best = &answer;
      length = key.size();
    }
  }
  if (best) return (*best)();
  return platform::Fail(TError{ErrorKind::Command, "", "", url + ": Failed to connect: Connection refused"});
}

void TFakeHttp::Stream(const std::vector<THttpQuestion>& questions, const TReader& read) {
  std::vector<TResult<THttpResponse>> answers;
  for (const THttpQuestion& question : questions) {
    if (!question.ContentType.empty()) posted_.push_back({question.Url, question.Body, question.ContentType});
    if (question.Given) given_.push_back(question.Url);
    answers.push_back(Answered(question.Url));
    caps_[question.Url] = question.MaxBytes ? question.MaxBytes : MaxBytes;
  }
  for (size_t i = 0; i < questions.size(); ++i) {
    if (!answers[i]) {
      TNoBody none;
      read(i, platform::Fail(answers[i].error()), none);
      continue;
    }
    TPieces body(answers[i]->Body, std::max<size_t>(1, PieceSize), caps_[questions[i].Url], questions[i].Url);
    read(i, answers[i]->Status, body);
  }
}

}  // namespace platform
