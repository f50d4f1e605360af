#pragma once
// The four service-control patterns, each a short sequence of systemctl calls.
#include <string>

// systemctl <verb> <unit>; true when it exited with status 0.
bool Systemctl(const std::string& verb, const std::string& unit);
void MakeEnabled(const std::string& unit);   // is-enabled; if no, enable
void MakeRunning(const std::string& unit);   // is-active; if no, start; if yes, restart
void MakeDisabled(const std::string& unit);  // is-enabled; if yes, disable
void MakeStopped(const std::string& unit);   // is-active; if yes, stop
