#include "logging/logger.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <string_view>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "logging/progress.h"
#include "utils/catalog.h"
#include "utils/escape.h"

namespace logging {

namespace {

constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kYellow = "\x1b[33m";

struct Level {
  const char* name;
  int number;
  const char* colour;
};

constexpr Level kLevels[] = {
    {"notset", 0, ""},           {N_("error"), 1, "\x1b[31m"}, {N_("warn"), 2, "\x1b[33m"},
    {N_("info"), 3, "\x1b[32m"}, {N_("debug"), 4, "\x1b[36m"}, {N_("debugext"), 5, "\x1b[35m"},
    {N_("trace"), 6, "\x1b[34m"}, {N_("skip"), 99, ""},
};

// One line writer: where the line goes, what precedes it, and whether the time of day leads.
struct LineWriter {
  int fd = -1;  // -1 discards every line
  std::string prefix;
  bool withTime = false;

  void Write(std::string_view text) const {
    if (fd < 0) return;
    std::string line;
    if (withTime) {
      std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      char stamp[16];
      std::strftime(stamp, sizeof stamp, "%H:%M:%S ", &local);
      line += stamp;
    }
    line += prefix;
    line += text;
    if (line.empty() || line.back() != '\n') line += '\n';
    // The whole line goes out in one call so that lines of different writers never interleave;
    // a short write is finished off, a failing one dropped. A progress line on the terminal
    // makes room for it and comes back below it.
    const bool aboveProgress = HideProgressFor(fd);
    std::string_view rest = line;
    while (!rest.empty()) {
      ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    if (aboveProgress) RestoreProgress();
  }
};

struct TlogDist {
  LineWriter Term;
  LineWriter File;
};

struct Logger {
  TLogSettings defaults;
  TLogSettings* settings = &defaults;
  std::map<std::string, TlogDist, std::less<>> registry;
};

Logger& State() {
  static Logger logger;
  return logger;
}

std::string AsciiUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Full Unicode case mapping, independent of the process locale (so "i" never turns Turkish).
std::string UnicodeUpper(const std::string& text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// text with its control characters escaped, the newlines that end it aside: those end the line,
// as the caller meant.
std::string Shown(std::string_view text) {
  const size_t end = text.find_last_not_of('\n') + 1;
  return utils::EscapeControls(text.substr(0, end)) + std::string(text.substr(end));
}

}  // namespace


int LevelNumber(const std::string& name) {
  for (const Level& level : kLevels)
    if (name == level.name) return level.number;
  return 0;
}

TLogSettings& Settings() { return *State().settings; }

void New(TLogSettings& settings) {
  Logger& logger = State();
  logger.settings = &settings;
  logger.registry.clear();
  for (const Level& level : kLevels) {
    TlogDist dist;
    dist.Term.fd = settings.TermFd;
    dist.File.fd = settings.Fd;
    if (std::string_view(level.name) == "notset") {
      dist.Term.prefix = "[ " + std::string(kGreen) + ".." + std::string(kReset) + " ] ";
      dist.File.prefix = "[ .. ] ";
    } else {
      dist.Term.prefix = "[ " + std::string(level.colour) + std::string(kBold) +
                         UnicodeUpper(T(level.name)) + std::string(kReset) + " ] - ";
      dist.File.prefix = "[ " + AsciiUpper(level.name) + " ] - ";
      dist.Term.withTime = true;
      dist.File.withTime = true;
    }
    logger.registry[level.name] = std::move(dist);
  }
}

void Alert(TlogAlert& record) {
  if (record.Level.empty()) record.Level = record.Err ? "warn" : "info";
  Logger& logger = State();
  const TLogSettings& settings = *logger.settings;
  if (LevelNumber(record.Level) > LevelNumber(settings.LogLevel)) return;
  auto found = logger.registry.find(record.Level);
  if (found == logger.registry.end()) return;  // before New, or a name outside the table
  const TlogDist& dist = found->second;

  // Messages carry paths and texts that other users may have chosen: their control characters
  // are shown, never sent, to root's terminal or the log.
  const std::string message = Shown(record.Message);
  if (record.Level == "notset") {
    if (settings.Verbose) dist.Term.Write(message);
    dist.File.Write(message);
    return;
  }
  if (record.Err) {
    const std::string err = Shown(*record.Err);
    if (settings.Verbose)
      dist.Term.Write(message + " [ " + std::string(kYellow) + err + std::string(kReset) + " ]\n");
    dist.File.Write(message + " [ " + err + " ]\n");
    return;
  }
  if (settings.Verbose) dist.Term.Write(message + "\n");
  dist.File.Write(message + "\n");
}

}  // namespace logging
