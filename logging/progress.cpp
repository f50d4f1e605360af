#include "logging/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>

namespace logging {

namespace {

constexpr std::string_view kErase = "\r\x1b[K";
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

struct Line {
  bool drawn = false;
  std::string text;
  std::chrono::steady_clock::time_point at{};
};

Line& Current() {
  static Line line;
  return line;
}

void WriteAll(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a terminal that went away takes the progress with it
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// text cut to fit one row less one column, counted in characters, so that it never wraps
// (a wrapped line could not be redrawn in place).
std::string Fitted(const std::string& text) {
  winsize size{};
  const size_t columns = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col : 80;
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a UTF-8 character
    if (++characters == columns) return text.substr(0, i);
  }
  return text;
}

void Draw() {
  Line& line = Current();
  WriteAll("\r" + Fitted(line.text) + "\x1b[K");
  line.drawn = true;
  line.at = std::chrono::steady_clock::now();
}

}  // namespace

bool ProgressShown() {
  static const bool terminal = ::isatty(STDERR_FILENO) == 1;
  return terminal;
}

TProgress::~TProgress() {
  Line& line = Current();
  if (line.drawn) WriteAll(kErase);
  line = Line{};
}

void TProgress::Show(const std::string& text) {
  if (!ProgressShown()) return;
  Line& line = Current();
  line.text = text;
  if (!line.drawn || std::chrono::steady_clock::now() - line.at >= kRedrawEvery) Draw();
}

bool HideProgressFor(int fd) {
  if (!Current().drawn || ::isatty(fd) != 1) return false;
  WriteAll(kErase);
  return true;
}

void RestoreProgress() {
  if (Current().drawn) Draw();
}

}  // namespace logging
