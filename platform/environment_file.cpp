#include "platform/environment_file.h"

#include <cstddef>

namespace platform {

namespace {

constexpr std::string_view kNewline = "\n\r";
constexpr std::string_view kBlank = " \t\n\r";
// What a backslash keeps in a double-quoted value, dropping itself.
constexpr std::string_view kEscapable = "\"\\`$";

bool In(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

// systemd's reader as a state machine over the bytes, as systemd 252 walks them.
class TEnvironmentReader {
 public:
  std::vector<std::pair<std::string, std::string>> Read(std::string_view text) {
    for (const char c : text) Step(c);
    if (state_ != State::PreKey && state_ != State::Key && state_ != State::Comment &&
        state_ != State::CommentEscape) {
      Push();
    }
    return std::move(out_);
  }

 private:
  enum class State { PreKey, Key, PreValue, Value, ValueEscape, Single, Double, DoubleEscape, Comment, CommentEscape };

  void Step(char c) {
    switch (state_) {
      case State::PreKey: return PreKey(c);
      case State::Key: return Key(c);
      case State::PreValue: return PreValue(c);
      case State::Value: return Value(c);
      case State::ValueEscape:
        state_ = State::Value;
        // An escaped line end joins the next line.
        if (!In(kNewline, c)) value_ += c;
        return;
      case State::Single:
        if (c == '\'') state_ = State::PreValue; else value_ += c;
        return;
      case State::Double: return Double(c);
      case State::DoubleEscape:
        state_ = State::Double;
        if (In(kEscapable, c)) {
          value_ += c;
        } else if (c != '\n') {
          value_ += '\\';
          value_ += c;
        }
        return;
      // A comment's backslash takes the line end with it: the next line is comment too.
      case State::Comment:
        if (c == '\\') state_ = State::CommentEscape; else if (In(kNewline, c)) state_ = State::PreKey;
        return;
      case State::CommentEscape: state_ = State::Comment; return;
    }
  }

  void PreKey(char c) {
    if (c == '#' || c == ';') {
      state_ = State::Comment;
    } else if (!In(kBlank, c)) {
      state_ = State::Key;
      key_.assign(1, c);
      keyBlank_ = std::string::npos;
    }
  }

  void Key(char c) {
    if (In(kNewline, c)) {
      state_ = State::PreKey;  // a name without "=" assigns nothing
    } else if (c == '=') {
      state_ = State::PreValue;
      value_.clear();
      valueBlank_ = std::string::npos;
    } else {
      if (!In(kBlank, c)) keyBlank_ = std::string::npos; else if (keyBlank_ == std::string::npos) keyBlank_ = key_.size();
      key_ += c;
    }
  }

  void PreValue(char c) {
    if (In(kNewline, c)) {
      Push();
    } else if (c == '\'') {
      state_ = State::Single;
    } else if (c == '"') {
      state_ = State::Double;
    } else if (c == '\\') {
      state_ = State::ValueEscape;
    } else if (!In(kBlank, c)) {
      state_ = State::Value;
      value_ += c;
    }
  }

  void Value(char c) {
    if (In(kNewline, c)) {
      Push();
    } else if (c == '\\') {
      state_ = State::ValueEscape;
      valueBlank_ = std::string::npos;
    } else {
      // Blanks at the end of an unquoted value are dropped; those inside stay.
      if (!In(kBlank, c)) valueBlank_ = std::string::npos; else if (valueBlank_ == std::string::npos) valueBlank_ = value_.size();
      value_ += c;
    }
  }

  void Double(char c) {
    if (c == '"') state_ = State::PreValue; else if (c == '\\') state_ = State::DoubleEscape; else value_ += c;
  }

  void Push() {
    if (state_ == State::Value && valueBlank_ != std::string::npos) value_.resize(valueBlank_);
    if (keyBlank_ != std::string::npos) key_.resize(keyBlank_);
    // systemd ignores an assignment whose name is not valid ("export ARGS", a byte order mark).
    if (IsVariableName(key_)) out_.emplace_back(key_, value_);
    state_ = State::PreKey;
    key_.clear();
    value_.clear();
    keyBlank_ = valueBlank_ = std::string::npos;
  }

  State state_ = State::PreKey;
  std::string key_, value_;
  size_t keyBlank_ = std::string::npos, valueBlank_ = std::string::npos;
  std::vector<std::pair<std::string, std::string>> out_;
};

}  // namespace

std::vector<std::pair<std::string, std::string>> ReadEnvironmentFile(std::string_view text) {
  return TEnvironmentReader().Read(text);
}

std::vector<std::string> SplitAsWords(std::string_view value) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quote != 0) {
      if (c == quote) quote = 0; else if (c == '\\' && quote == '"' && i + 1 < value.size()) word += value[++i]; else word += c;
    } else if (In(kBlank, c)) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\\') {
      if (i + 1 < value.size()) word += value[++i];
    } else {
      word += c;
    }
    inWord = true;
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

bool IsVariableName(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name) {
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace platform
