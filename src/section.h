#pragma once
// What the gates hand to the component sections.
#include <string>

enum class Mode { Configure, Unconfigure };

struct TOptions {
  std::string LogLevel;     // -ll
  std::string Configure;    // -c
  std::string Unconfigure;  // -u
  std::string Network;      // -n
  std::string Port;         // -p
  std::string SettingsFile; // -f
  bool Version = false;     // -version
  bool Diff = false;        // -diff
  std::string Wait;         // -wait: how long a started unit has to come up
  std::string Settle;       // -settle: how long it must then stay up
  std::string LockWait;     // -lock-wait: how long to wait for another run to end
};

// Logs the trace line "entering to section" + label.
void LogEntering(const std::string& label);
