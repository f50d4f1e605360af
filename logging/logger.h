#pragma once
// Levelled logger: one settings record per run, a pair of line writers per level.
#include <optional>
#include <string>

namespace logging {

// Settings record; owned by the caller of New, read on every Alert and by the shell runner.
struct TLogSettings {
  bool Verbose = false;
  std::string LogLevel;
  int Fd = -1;  // log file descriptor; -1 means no log file
  int TermFd = 1;  // where terminal lines go: standard output, or standard error under -diff
};

// What Alert writes: Level is one of the level names, or empty.
struct TlogAlert {
  std::optional<std::string> Err;  // an error's text, shown after the message in brackets
  std::string Level;
  std::string Message;
};


// Number of a level name; names outside the table count as 0.
int LevelNumber(const std::string& name);

// Keeps the settings record and builds the writers; call after the catalogue is set up.
void New(TLogSettings& settings);

// The settings record in force (a default one until New is called).
TLogSettings& Settings();

// Writes the record's message unless the threshold filters it; fills an empty Level.
void Alert(TlogAlert& record);
inline void Alert(TlogAlert&& record) { Alert(record); }

}  // namespace logging
