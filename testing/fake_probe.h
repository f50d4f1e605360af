#pragma once
// The node probe for tests: answers the one curl of the probe on a TRecordingCommands as curl
// would, from the list file the probe wrote to the disk.
#include <map>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "testing/recording_commands.h"

namespace prometheus {

class TFakeProbe {
 public:
  // Every URL of the list answers unless its address is silent; later rules of a test still win.
  TFakeProbe(platform::TRecordingCommands& commands, platform::TDisk& disk);

  // The transfers of address end with curl's exit code (28: no answer within the time).
  void Silent(const std::string& address, int exitCode = 28);
  // Answers come last first, as when the first hosts are the slowest.
  void Reverse() { reverse_ = true; }

  // The scrape targets of every probe so far, in the order of its list.
  const std::vector<std::vector<std::string>>& Probes() const { return probes_; }

 private:
  platform::TOutcome Answer(const platform::TCommand& command);

  platform::TDisk& disk_;
  std::map<std::string, int> silent_;
  bool reverse_ = false;
  std::vector<std::vector<std::string>> probes_;
};

}  // namespace prometheus
