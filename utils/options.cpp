#include "utils/options.h"

#include <cstdio>
#include <optional>
#include <string_view>

namespace utils {

namespace {

// Yes-or-no spellings accepted after "=".
std::optional<bool> ParseBool(std::string_view v) {
  if (v == "1" || v == "t" || v == "T" || v == "true" || v == "TRUE" || v == "True") return true;
  if (v == "0" || v == "f" || v == "F" || v == "false" || v == "FALSE" || v == "False") return false;
  return std::nullopt;
}

// Length of a valid UTF-8 sequence at s[i], or 0 when the byte starts none.
size_t Utf8Length(std::string_view s, size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  if (lead >= 0xC2 && lead <= 0xDF) n = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) n = 4;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

// Double-quoted form with escapes, so that a complaint shows odd values unambiguously.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const size_t n = Utf8Length(s, i);
      if (n > 0) {
        out.append(s.substr(i, n));
        i += n;
        continue;
      }
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

}  // namespace

void TOptionSet::Text(const std::string& name, std::string* value, const std::string& def,
                      const std::string& help) {
  *value = def;
  opts_[name] = Opt{value, nullptr, def, help};
}

void TOptionSet::Bool(const std::string& name, bool* value, bool def, const std::string& help) {
  *value = def;
  opts_[name] = Opt{nullptr, value, def ? "true" : "", help};
}

TOptionSet::Result TOptionSet::Parse(const std::vector<std::string>& args, std::string& err) {
  auto fail = [&](const std::string& complaint) {
    err = complaint + "\n" + Usage(program_);
    return Result::Bad;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and anything without a leading dash is the first non-option.
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) break;  // "--" ends the options and is consumed
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + arg);

    bool hasValue = false;
    std::string value;
    if (const auto eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }

    const auto it = opts_.find(name);
    if (it == opts_.end()) {
      if (name == "h" || name == "help") {
        err = Usage(program_);
        return Result::Help;
      }
      return fail("flag provided but not defined: -" + name);
    }
    const Opt& opt = it->second;
    if (opt.flag != nullptr) {
      if (!hasValue) {
        *opt.flag = true;
        continue;
      }
      const auto parsed = ParseBool(value);
      if (!parsed) return fail("invalid boolean value " + Quote(value) + " for -" + name + ": parse error");
      *opt.flag = *parsed;
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) return fail("flag needs an argument: -" + name);
      value = args[++i];
    }
    *opt.text = value;
  }
  return Result::Ok;
}

std::string TOptionSet::Usage(const std::string& program) const {
  std::string out = program.empty() ? "Usage:\n" : "Usage of " + program + ":\n";
  for (const auto& [name, opt] : opts_) {  // std::map keeps names sorted
    out += "  -" + name;
    if (opt.text != nullptr) out += " string";
    out += "\n    \t";
    // Help texts with several lines keep the indentation on each.
    for (char c : opt.help) {
      out += c;
      if (c == '\n') out += "    \t";
    }
    if (!opt.def.empty()) {
      out += opt.text != nullptr ? " (default " + Quote(opt.def) + ")" : " (default " + opt.def + ")";
    }
    out += '\n';
  }
  return out;
}

}  // namespace utils
