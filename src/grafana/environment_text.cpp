#include "src/grafana/environment_text.h"

#include <re2/re2.h>

#include <algorithm>
#include <utility>

#include "utils/path.h"
#include "utils/text.h"

namespace grafana {

namespace {

bool IsNewline(char c) { return c == '\n' || c == '\r'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// An environment file read one character at a time, as systemd reads it: each state of the
// reader has its step.
class TEnvironmentReader {
 public:
  void Feed(char c) {
    switch (state_) {
      case State::PreKey: return PreKey(c);
      case State::Key: return Key(c);
      case State::PreValue: return PreValue(c);
      case State::Value: return Value(c);
      case State::ValueEscape: return ValueEscape(c);
      case State::Single: return Single(c);
      case State::Double: return Double(c);
      case State::DoubleEscape: return DoubleEscape(c);
      case State::Comment: return Comment(c);
      case State::CommentEscape: return CommentEscape();
    }
  }

  // The variables set, with the last line's where the text ends without a line end.
  std::map<std::string, std::string> Finish() {
    switch (state_) {
      case State::Value:
        if (valueBlanks_ != std::string::npos) value_.resize(valueBlanks_);
        Push();
        break;
      case State::PreValue:
      case State::ValueEscape:
      case State::Single:
      case State::Double:
      case State::DoubleEscape:
        Push();
        break;
      default:
        break;
    }
    return std::move(vars_);
  }

 private:
  enum class State { PreKey, Key, PreValue, Value, ValueEscape, Single, Double, DoubleEscape, Comment, CommentEscape };

  void Push() {
    static const RE2 variableName("[A-Za-z_][A-Za-z0-9_]*");
    if (keyBlanks_ != std::string::npos) key_.resize(keyBlanks_);
    if (RE2::FullMatch(key_, variableName)) vars_[key_] = value_;
    key_.clear();
    value_.clear();
  }

  // c added to text, and blanks where its trailing blanks begin (npos: it ends in none).
  static void Append(std::string& text, size_t& blanks, char c) {
    if (!IsBlank(c)) {
      blanks = std::string::npos;
    } else if (blanks == std::string::npos) {
      blanks = text.size();
    }
    text.push_back(c);
  }

  void PreKey(char c) {
    if (c == '#' || c == ';') {
      state_ = State::Comment;
    } else if (!IsBlank(c)) {
      state_ = State::Key;
      keyBlanks_ = std::string::npos;
      key_.push_back(c);
    }
  }

  void Key(char c) {
    if (IsNewline(c)) {
      state_ = State::PreKey;  // a line without "=" sets nothing
      key_.clear();
    } else if (c == '=') {
      state_ = State::PreValue;
      valueBlanks_ = std::string::npos;
    } else {
      Append(key_, keyBlanks_, c);
    }
  }

  void PreValue(char c) {
    if (IsNewline(c)) {
      state_ = State::PreKey;
      Push();
    } else if (c == '\'') {
      state_ = State::Single;
    } else if (c == '"') {
      state_ = State::Double;
    } else if (c == '\\') {
      state_ = State::ValueEscape;
    } else if (!IsBlank(c)) {
      state_ = State::Value;
      value_.push_back(c);
    }
  }

  void Value(char c) {
    if (IsNewline(c)) {
      state_ = State::PreKey;
      if (valueBlanks_ != std::string::npos) value_.resize(valueBlanks_);
      Push();
    } else if (c == '\\') {
      state_ = State::ValueEscape;
      valueBlanks_ = std::string::npos;
    } else {
      Append(value_, valueBlanks_, c);
    }
  }

  void ValueEscape(char c) {
    state_ = State::Value;
    if (!IsNewline(c)) value_.push_back(c);  // an escaped line end joins the next line
  }

  void Single(char c) {
    if (c == '\'') {
      state_ = State::PreValue;
    } else {
      value_.push_back(c);
    }
  }

  void Double(char c) {
    if (c == '"') {
      state_ = State::PreValue;
    } else if (c == '\\') {
      state_ = State::DoubleEscape;
    } else {
      value_.push_back(c);
    }
  }

  void DoubleEscape(char c) {
    state_ = State::Double;
    if (c == '"' || c == '\\' || c == '`' || c == '$') {
      value_.push_back(c);
    } else if (c != '\n') {
      value_.push_back('\\');  // as the shell keeps it
      value_.push_back(c);
    }
  }

  void Comment(char c) {
    if (c == '\\') {
      state_ = State::CommentEscape;
    } else if (IsNewline(c)) {
      state_ = State::PreKey;
    }
  }

  // A comment continued by a backslash goes on on the next line.
  void CommentEscape() { state_ = State::Comment; }

  State state_ = State::PreKey;
  std::map<std::string, std::string> vars_;
  std::string key_, value_;
  size_t keyBlanks_ = std::string::npos, valueBlanks_ = std::string::npos;  // where trailing blanks begin
};

}  // namespace

TGrafanaDirs DefaultGrafanaDirs() { return {kDefaultDataDir, kDefaultGrafanaHome, kDefaultProvisioningDir}; }

std::string SettingValue(const std::string& text, const std::string& key) {
  RE2 line("(?m)^[ \\t]*" + RE2::QuoteMeta(key) + "=(.*)$");
  std::string value;
  if (!RE2::PartialMatch(text, line, &value)) return "";
  return std::string(utils::Unquote(utils::TrimBlanks(value)));
}

std::string EnvironmentFilePath(const std::string& unitText) {
  std::string path = SettingValue(unitText, "EnvironmentFile");
  if (!path.empty() && path.front() == '-') path = std::string(utils::Unquote(path.substr(1)));
  return path;
}

std::map<std::string, std::string> ParseEnvironmentFile(const std::string& text) {
  TEnvironmentReader reader;
  for (const char c : text) reader.Feed(c);
  return reader.Finish();
}

TEnvironmentValues ParseGrafanaEnvironment(const std::string& envText) {
  TEnvironmentValues out{DefaultGrafanaDirs(), {}};
  const std::map<std::string, std::string> vars = ParseEnvironmentFile(envText);
  struct Field { const char* Key; std::string* Value; };
  // GRAFANA_HOME first: the other two may be relative to it.
  const Field fields[] = {{"GRAFANA_HOME", &out.Dirs.GrafanaHome},
                          {"DATA_DIR", &out.Dirs.DataDir},
                          {"PROVISIONING_CFG_DIR", &out.Dirs.ProvisioningCfgDir}};
  for (const auto& f : fields) {
    auto it = vars.find(f.Key);
    if (it == vars.end() || it->second.empty()) {
      out.Defaulted.emplace_back(f.Key, *f.Value);
      continue;
    }
    *f.Value = it->second;
    if (!f.Value->starts_with('/')) {
      const std::string base = f.Value == &out.Dirs.GrafanaHome ? "" : out.Dirs.GrafanaHome;
      *f.Value = utils::CleanPath(base + "/" + *f.Value);
    }
  }
  // Reported in the order of the file's usual layout.
  std::stable_sort(out.Defaulted.begin(), out.Defaulted.end(), [](const auto& a, const auto& b) {
    auto rank = [](const std::string& key) { return key == "DATA_DIR" ? 0 : key == "GRAFANA_HOME" ? 1 : 2; };
    return rank(a.first) < rank(b.first);
  });
  return out;
}

}  // namespace grafana
