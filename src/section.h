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
  bool Status = false;      // -status: report whether the stack works, change nothing
  std::string Output;       // -o: the form of the -status report, text or json
};

// Logs the trace line "entering to section" + label.
void LogEntering(const std::string& label);
