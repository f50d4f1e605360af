#pragma once
// JSON answers read as they stream: the parser hands each value on with where it stands, and a
// reader keeps the few fields its check needs; no document of the whole answer is ever built,
// and nothing is nested deeper than kJsonDepthAtMost (a deeper answer is refused).
#include <nlohmann/json.hpp>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/http.h"

namespace status {

// Prometheus's deepest answer nests 6 levels (data, groups, rules, alerts, labels); Grafana's 3.
inline constexpr size_t kJsonDepthAtMost = 64;

// One step from the answer's top to a value: a member's key (its first 256 bytes) or an item's
// position in its array.
struct TJsonStep {
  std::string Key;
  bool Item = false;
  size_t Index = 0;
};
using TJsonPath = std::vector<TJsonStep>;

// Whether path is pattern: keys as written, "*" for any item of an array.
bool PathIs(const TJsonPath& path, std::initializer_list<std::string_view> pattern);
// Whether path begins with pattern and goes exactly extra steps further.
bool PathUnder(const TJsonPath& path, std::initializer_list<std::string_view> pattern, size_t extra);

// The parser's events with their paths. A reader overrides what it needs; the members of the
// answer's top object that are texts (status, error) are kept for every reader.
class TJsonReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  // The top object's text member key ("" where there is none), and whether it has key at all.
  std::string Top(const std::string& key) const;
  bool HasTop(const std::string& key) const;
  // Why the parse stopped: not JSON, or nested too deep.
  const std::string& Refusal() const { return refusal_; }

  bool null() final { return Scalar(nullptr); }
  bool boolean(bool value) final { return Scalar(value); }
  bool number_integer(number_integer_t value) final { return Scalar(value); }
  bool number_unsigned(number_unsigned_t value) final { return Scalar(value); }
  bool number_float(number_float_t value, const string_t&) final { return Scalar(value); }
  bool string(string_t& value) final { return Scalar(std::move(value)); }
  bool binary(binary_t&) final { return Scalar(nullptr); }
  bool start_object(std::size_t) final { return Start(false); }
  bool key(string_t& key) final;
  bool end_object() final { return End(); }
  bool start_array(std::size_t) final { return Start(true); }
  bool end_array() final { return End(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) final;

 protected:
  // An object or array begins at path (the top one at an empty path), or ends.
  virtual void Open(const TJsonPath& /*path*/, bool /*array*/) {}
  virtual void Close(const TJsonPath& /*path*/) {}
  // A value that is no object or array, at path.
  virtual void Value(const TJsonPath& /*path*/, const nlohmann::json& /*value*/) {}

 private:
  struct TFrame {
    bool Array = false;
    size_t Next = 0;  // the next item's position
    std::string Key;  // the next member's key
  };
  // Where the next value goes: its step below the innermost open container.
  TJsonStep NextStep();
  bool Scalar(nlohmann::json value);
  bool Start(bool array);
  bool End();

  std::vector<TFrame> frames_;
  TJsonPath path_;  // to the innermost open container
  std::map<std::string, std::optional<std::string>, std::less<>> top_;
  std::string refusal_;
};

// Reads body into reader as it arrives. Fails where the transfer fails, and where the answer is
// no JSON or nested too deep (as JSON that cannot be decoded), saying why.
platform::TResult<> ReadJson(platform::THttpBody& body, TJsonReader& reader);

// A small answer as a document: nothing where it is no JSON or nested too deep, with why.
std::optional<nlohmann::json> ParseSmall(std::string_view text, std::string& why);

// text cut to at most max bytes, on a character's boundary: what a check keeps of a service's
// text, whatever its size.
std::string Cut(std::string text, size_t max);

}  // namespace status
