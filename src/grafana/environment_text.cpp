#include "src/grafana/environment_text.h"

#include <re2/re2.h>

#include <algorithm>

#include "utils/path.h"
#include "utils/text.h"

namespace grafana {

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
  enum class State { PreKey, Key, PreValue, Value, ValueEscape, Single, Double, DoubleEscape, Comment, CommentEscape };
  auto newline = [](char c) { return c == '\n' || c == '\r'; };
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  static const RE2 variableName("[A-Za-z_][A-Za-z0-9_]*");

  std::map<std::string, std::string> vars;
  std::string key, value;
  size_t keyBlanks = std::string::npos, valueBlanks = std::string::npos;  // where trailing blanks begin
  auto push = [&] {
    if (keyBlanks != std::string::npos) key.resize(keyBlanks);
    if (RE2::FullMatch(key, variableName)) vars[key] = value;
    key.clear();
    value.clear();
  };
  State state = State::PreKey;
  for (const char c : text) {
    switch (state) {
      case State::PreKey:
        if (c == '#' || c == ';') {
          state = State::Comment;
        } else if (!blank(c)) {
          state = State::Key;
          keyBlanks = std::string::npos;
          key.push_back(c);
        }
        break;
      case State::Key:
        if (newline(c)) {
          state = State::PreKey;  // a line without "=" sets nothing
          key.clear();
        } else if (c == '=') {
          state = State::PreValue;
          valueBlanks = std::string::npos;
        } else {
          if (!blank(c)) {
            keyBlanks = std::string::npos;
          } else if (keyBlanks == std::string::npos) {
            keyBlanks = key.size();
          }
          key.push_back(c);
        }
        break;
      case State::PreValue:
        if (newline(c)) {
          state = State::PreKey;
          push();
        } else if (c == '\'') {
          state = State::Single;
        } else if (c == '"') {
          state = State::Double;
        } else if (c == '\\') {
          state = State::ValueEscape;
        } else if (!blank(c)) {
          state = State::Value;
          value.push_back(c);
        }
        break;
      case State::Value:
        if (newline(c)) {
          state = State::PreKey;
          if (valueBlanks != std::string::npos) value.resize(valueBlanks);
          push();
        } else if (c == '\\') {
          state = State::ValueEscape;
          valueBlanks = std::string::npos;
        } else {
          if (!blank(c)) {
            valueBlanks = std::string::npos;
          } else if (valueBlanks == std::string::npos) {
            valueBlanks = value.size();
          }
          value.push_back(c);
        }
        break;
      case State::ValueEscape:
        state = State::Value;
        if (!newline(c)) value.push_back(c);  // an escaped line end joins the next line
        break;
      case State::Single:
        if (c == '\'') {
          state = State::PreValue;
        } else {
          value.push_back(c);
        }
        break;
      case State::Double:
        if (c == '"') {
          state = State::PreValue;
        } else if (c == '\\') {
          state = State::DoubleEscape;
        } else {
          value.push_back(c);
        }
        break;
      case State::DoubleEscape:
        state = State::Double;
        if (c == '"' || c == '\\' || c == '`' || c == '$') {
          value.push_back(c);
        } else if (c != '\n') {
          value.push_back('\\');  // as the shell keeps it
          value.push_back(c);
        }
        break;
      case State::Comment:
        if (c == '\\') {
          state = State::CommentEscape;
        } else if (newline(c)) {
          state = State::PreKey;
        }
        break;
      case State::CommentEscape:  // a comment continued by a backslash goes on on the next line
        state = State::Comment;
        break;
    }
  }
  switch (state) {
    case State::Value:
      if (valueBlanks != std::string::npos) value.resize(valueBlanks);
      push();
      break;
    case State::PreValue:
    case State::ValueEscape:
    case State::Single:
    case State::Double:
    case State::DoubleEscape:
      push();
      break;
    default:
      break;
  }
  return vars;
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
