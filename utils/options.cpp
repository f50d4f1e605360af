#include "utils/options.h"

#include <optional>
#include <string_view>

#include "utils/catalog.h"
#include "utils/quote.h"

namespace utils {

namespace {

// Yes-or-no spellings accepted after "=".
std::optional<bool> ParseBool(std::string_view v) {
  if (v == "1" || v == "t" || v == "T" || v == "true" || v == "TRUE" || v == "True") return true;
  if (v == "0" || v == "f" || v == "F" || v == "false" || v == "FALSE" || v == "False") return false;
  return std::nullopt;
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
  // The program takes options only: a word that is no option would otherwise end the parsing
  // silently and every option after it would be lost.
  auto unexpected = [&](const std::string& arg) { return fail(T("unexpected argument") + ": " + DoubleQuote(arg)); };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') return unexpected(arg);
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the options; nothing may follow it
        if (i + 1 < args.size()) return unexpected(args[i + 1]);
        break;
      }
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail(T("bad flag syntax") + ": " + arg);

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
      return fail(T("flag provided but not defined") + ": -" + name);
    }
    const Opt& opt = it->second;
    if (opt.flag != nullptr) {
      if (!hasValue) {
        *opt.flag = true;
        continue;
      }
      const auto parsed = ParseBool(value);
      if (!parsed) return fail(Tf("invalid boolean value %s for -%s: parse error", DoubleQuote(value), name));
      *opt.flag = *parsed;
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) return fail(T("flag needs an argument") + ": -" + name);
      value = args[++i];
    }
    *opt.text = value;
  }
  return Result::Ok;
}

std::string TOptionSet::Usage(const std::string& program) const {
  std::string out = (program.empty() ? T("Usage:") : Tf("Usage of %s:", program)) + "\n";
  for (const auto& [name, opt] : opts_) {  // std::map keeps names sorted
    out += "  -" + name;
    if (opt.text != nullptr) out += " " + T("string");
    out += "\n    \t";
    // Help texts with several lines keep the indentation on each.
    for (char c : opt.help) {
      out += c;
      if (c == '\n') out += "    \t";
    }
    if (!opt.def.empty()) out += " " + Tf("(default %s)", opt.text != nullptr ? DoubleQuote(opt.def) : opt.def);
    out += '\n';
  }
  return out;
}

}  // namespace utils
