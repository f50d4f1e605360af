#pragma once
// The two unit files the section installs into the local unit directory.
#include <string>

namespace nodeexporter {

// getmetrics.service: a one-shot run of /usr/local/sbin/getmetrics, pulled in with its timer.
std::string MetricsServiceText();
// timer@.timer: starts the service named by the instance at second 00 of every minute.
std::string TimerTemplateText();

}  // namespace nodeexporter
