#include "src/status/render.h"

#include <algorithm>

#include "src/status/http_json.h"
#include "utils/catalog.h"

namespace status {

namespace {

constexpr const char* kReset = "\x1b[0m";

const char* Colour(CheckState state) {
  switch (state) {
    case CheckState::Ok: return "\x1b[32m";
    case CheckState::Warn: return "\x1b[33m";
    case CheckState::Fail: return "\x1b[1;31m";
    case CheckState::Skip: break;
  }
  return "\x1b[2m";
}

// The marks in the user's language; the ids are the JSON state names.
std::string Mark(CheckState state) {
  switch (state) {
    case CheckState::Ok: return T(N_("ok"));
    case CheckState::Warn: return T(N_("warn"));
    case CheckState::Fail: return T(N_("fail"));
    case CheckState::Skip: break;
  }
  return T(N_("skip"));
}

// Characters, not bytes: the marks line up in Russian too.
size_t Width(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string Padded(const std::string& text, size_t width) {
  return text + std::string(width > Width(text) ? width - Width(text) : 0, ' ');
}

}  // namespace

std::string RenderText(const TReport& report, bool colour) {
  size_t markWidth = 0;
  for (CheckState s : {CheckState::Ok, CheckState::Warn, CheckState::Fail, CheckState::Skip})
    markWidth = std::max(markWidth, Width(Mark(s)));
  const std::string indent(2 + markWidth + 3, ' ');

  std::string out;
  for (const TSection& section : report.Sections) {
    out += (colour ? "\x1b[1m" + section.Title + kReset : section.Title) + "\n";
    for (const TCheck& check : section.Checks) {
      const std::string mark = "[" + Padded(Mark(check.State), markWidth) + "]";
      out += "  " + (colour ? Colour(check.State) + mark + kReset : mark) + " " + Printable(check.Text) + "\n";
      const size_t shown = std::min(check.Lines.size(), kLinesShown);
      for (size_t i = 0; i < shown; ++i) out += indent + Printable(check.Lines[i]) + "\n";
      const size_t more = check.Lines.size() - shown + check.MoreLines;
      if (more > 0) out += indent + Tf("and %s more", std::to_string(more)) + "\n";
    }
  }
  const TCounts counts = Count(report);
  out += T("ok") + ": " + std::to_string(counts.Ok) + ", " + T("warn") + ": " + std::to_string(counts.Warn) + ", " +
         T("fail") + ": " + std::to_string(counts.Fail) + "\n";
  return out;
}

}  // namespace status
