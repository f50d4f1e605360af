#include "src/status/json_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/results.h"

namespace status {
namespace {

// A body handed out in pieces of a few bytes, then a failure where one is given.
class TPieces : public platform::THttpBody {
 public:
  TPieces(std::string text, size_t piece, std::string failure = "") : text_(std::move(text)), piece_(piece), failure_(std::move(failure)) {}
  platform::TResult<std::string_view> Next() override {
    if (at_ < text_.size()) {
      const std::string_view piece = std::string_view(text_).substr(at_, piece_);
      at_ += piece.size();
      return piece;
    }
    if (!failure_.empty()) return platform::Fail(platform::ErrorKind::Command, failure_);
    return std::string_view();
  }

 private:
  std::string text_;
  size_t piece_, at_ = 0;
  std::string failure_;
};

// Every value as "path=value", the path's items as [N].
class TRecorder : public TJsonReader {
 public:
  std::vector<std::string> Seen;

 protected:
  void Value(const TJsonPath& path, const nlohmann::json& value) override {
    std::string where;
    for (const TJsonStep& step : path) where += step.Item ? "[" + std::to_string(step.Index) + "]" : "/" + step.Key;
    Seen.push_back(where + "=" + value.dump());
  }
};

TEST(JsonStream, ValuesComeWithTheirPathsWhereverThePiecesAreCut) {
  const std::string text = R"({"status": "success", "data": {"result": [{"value": [1.5, "7"]}, {"metric": {"job": "n\u00e9"}}, 3]}, "error": 5})";
  for (size_t piece : {1, 2, 7, 4096}) {
    SCOPED_TRACE(piece);
    TPieces body(text, piece);
    TRecorder reader;
    ASSERT_TRUE(platform::Ok(ReadJson(body, reader)));
    EXPECT_EQ(reader.Seen, (std::vector<std::string>{"/status=\"success\"", "/data/result[0]/value[0]=1.5",
                                                     "/data/result[0]/value[1]=\"7\"",
                                                     "/data/result[1]/metric/job=\"n\u00e9\"", "/data/result[2]=3",
                                                     "/error=5"}));
    EXPECT_EQ(reader.Top("status"), "success");
    EXPECT_TRUE(reader.HasTop("data"));
    EXPECT_EQ(reader.Top("data"), "");  // no text
    EXPECT_EQ(reader.Top("error"), "");
  }
}

TEST(JsonStream, RefusalsSayWhy) {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  const std::pair<std::string, std::string> cases[] = {
      {deep, "the answer is nested deeper than 64 levels"},
      {std::string(64, '[') + std::string(64, ']'), ""},
      {R"({"a": [1, 2)", "the answer is no JSON (at byte 12)"},
      {"Prometheus Server is Ready.\n", "the answer is no JSON (at byte 1)"},
  };
  for (const auto& [text, why] : cases) {
    SCOPED_TRACE(why);
    TPieces body(text, 1000);
    TRecorder reader;
    EXPECT_EQ(platform::FailureText(ReadJson(body, reader)), why);
    std::string small;
    EXPECT_EQ(ParseSmall(text, small).has_value(), why.empty());
    EXPECT_EQ(small, why.empty() ? "" : why.starts_with("the answer is no JSON") ? "the answer is no JSON" : why);
  }
  // The transfer's own failure wins over the parse it cut short.
  TPieces cut(R"({"data": [1, 2, )", 3, "http://127.0.0.1:9090/x: timed out");
  TRecorder reader;
  EXPECT_EQ(platform::FailureText(ReadJson(cut, reader)), "http://127.0.0.1:9090/x: timed out");
}

TEST(JsonStream, CutKeepsWholeCharacters) {
  EXPECT_EQ(Cut("abc", 5), "abc");
  EXPECT_EQ(Cut("abcdef", 3), "abc");
  EXPECT_EQ(Cut("a\u00e9b", 2), "a");  // é is two bytes
  EXPECT_EQ(Cut("\u20ac\u20ac", 4), "\u20ac");
}

}  // namespace
}  // namespace status
