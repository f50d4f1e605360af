#pragma once
// A line of progress on standard error for a stage that takes a while (a scan, the probes):
// drawn only where standard error is a terminal, redrawn in place, and taken away when the
// stage ends. The logger's lines to the same terminal go above it.
#include <string>

namespace logging {

// Whether progress is drawn at all: standard error is a terminal.
bool ProgressShown();

// The progress line of one stage; removed when the stage ends, whichever way it ends.
class TProgress {
 public:
  TProgress() = default;
  ~TProgress();
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  // Draws text in place of the line before, at most ten times a second so that a fast stage
  // does not flood the terminal; the line is cut to the terminal's width.
  void Show(const std::string& text);
};

// For the logger: takes the progress line away before a line is written to fd, when fd is a
// terminal (true then), and puts it back afterwards.
bool HideProgressFor(int fd);
void RestoreProgress();

}  // namespace logging
