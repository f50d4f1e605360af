#pragma once
// The report of -diff: for each section its header, the journal's notes (the backups it would
// make), a unified diff of each text file that would be created, changed or removed, one line
// for each other change, and one line for each action that would run.
#include <string>

#include "platform/preview/journal.h"
#include "platform/commands.h"
#include "platform/disk.h"

namespace platform {

struct TReportInputs {
  const TPreviewJournal& Journal;
  TDisk& Before;   // the host as it is
  TDisk& After;    // the host as the run would leave it
  TDisk& Scratch;  // a real disk for the texts handed to diff
  TCommands& Diff; // runs diff -u
};

// Whether data is shown as a summary line rather than a diff: it is binary (not UTF-8, or
// control characters such as NUL or an escape), or it has a line of thousands of characters,
// such as a minified script bundle.
bool ShownWithoutDiff(std::string_view data);

// The report text, or the failure that kept it from being made.
TResult<std::string> PreviewReport(const TReportInputs& in);

}  // namespace platform
