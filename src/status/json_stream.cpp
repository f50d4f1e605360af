#include "src/status/json_stream.h"

#include <istream>
#include <streambuf>

namespace status {

namespace {

constexpr size_t kKeyAtMost = 256;
constexpr size_t kTopTextAtMost = 1024;
constexpr size_t kTopMembersAtMost = 16;

// An answer's body as the stream the parser reads, piece by piece as it arrives.
class TBodyBuffer : public std::streambuf {
 public:
  explicit TBodyBuffer(platform::THttpBody& body) : body_(body) {}
  const std::optional<platform::TError>& Failed() const { return failed_; }

 protected:
  int_type underflow() override {
    auto piece = body_.Next();
    if (!piece) {
      failed_ = piece.error();
      return traits_type::eof();
    }
    if (piece->empty()) return traits_type::eof();
    char* data = const_cast<char*>(piece->data());
    setg(data, data, data + piece->size());
    return traits_type::to_int_type(*data);
  }

 private:
  platform::THttpBody& body_;
  std::optional<platform::TError> failed_;
};

std::string Refused(size_t depth) {
  return "the answer is nested deeper than " + std::to_string(depth) + " levels";
}

}  // namespace

bool PathUnder(const TJsonPath& path, std::initializer_list<std::string_view> pattern, size_t extra) {
  if (path.size() != pattern.size() + extra) return false;
  auto step = path.begin();
  for (const std::string_view want : pattern) {
    if (want == "*" ? !step->Item : step->Item || step->Key != want) return false;
    ++step;
  }
  return true;
}

bool PathIs(const TJsonPath& path, std::initializer_list<std::string_view> pattern) {
  return PathUnder(path, pattern, 0);
}

std::string TJsonReader::Top(const std::string& key) const {
  const auto it = top_.find(key);
  return it != top_.end() && it->second ? *it->second : "";
}

bool TJsonReader::HasTop(const std::string& key) const { return top_.contains(key); }

bool TJsonReader::key(string_t& key) {
  frames_.back().Key = Cut(std::move(key), kKeyAtMost);
  return true;
}

bool TJsonReader::parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
  if (refusal_.empty()) refusal_ = "the answer is no JSON (at byte " + std::to_string(position) + ")";
  return false;
}

TJsonStep TJsonReader::NextStep() {
  if (frames_.empty()) return {};
  TFrame& frame = frames_.back();
  if (frame.Array) return {"", true, frame.Next++};
  return {frame.Key, false, 0};
}

bool TJsonReader::Scalar(nlohmann::json value) {
  const bool top = frames_.size() == 1 && !frames_[0].Array;
  path_.push_back(NextStep());
  if (top && top_.size() < kTopMembersAtMost) {
    top_[path_.back().Key] = value.is_string() ? std::optional(Cut(value.get<std::string>(), kTopTextAtMost)) : std::nullopt;
  }
  Value(path_, value);
  path_.pop_back();
  return true;
}

bool TJsonReader::Start(bool array) {
  if (frames_.size() >= kJsonDepthAtMost) {
    refusal_ = Refused(kJsonDepthAtMost);
    return false;
  }
  if (!frames_.empty()) {
    if (frames_.size() == 1 && !frames_[0].Array && top_.size() < kTopMembersAtMost) top_[frames_[0].Key];
    path_.push_back(NextStep());
  }
  frames_.push_back({array, 0, ""});
  Open(path_, array);
  return true;
}

bool TJsonReader::End() {
  Close(path_);
  frames_.pop_back();
  if (!path_.empty()) path_.pop_back();
  return true;
}

platform::TResult<> ReadJson(platform::THttpBody& body, TJsonReader& reader) {
  TBodyBuffer buffer(body);
  std::istream in(&buffer);
  const bool parsed = nlohmann::json::sax_parse(in, &reader);
  if (buffer.Failed()) return platform::Fail(*buffer.Failed());
  if (!parsed) return platform::Fail(platform::ErrorKind::JsonDecode, reader.Refusal());
  return {};
}

std::optional<nlohmann::json> ParseSmall(std::string_view text, std::string& why) {
  bool deep = false;
  auto depth = [&deep](int level, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (level >= static_cast<int>(kJsonDepthAtMost)) deep = true;
    return !deep;
  };
  nlohmann::json doc = nlohmann::json::parse(text, depth, false);
  if (deep) {
    why = Refused(kJsonDepthAtMost);
    return std::nullopt;
  }
  if (doc.is_discarded()) {
    why = "the answer is no JSON";
    return std::nullopt;
  }
  return doc;
}

std::string Cut(std::string text, size_t max) {
  if (text.size() <= max) return text;
  size_t end = max;
  // Not within a character: continuation bytes are 10xxxxxx.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace status
