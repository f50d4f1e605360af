#include "src/nodeexporter/unit_texts.h"

#include "src/nodeexporter/paths.h"

namespace nodeexporter {

// Both texts start with a newline and end with one; MakeFile adds the final empty line.

std::string MetricsServiceText() {
  return "\n"
         "[Unit]\n"
         "Description=Get extended metrics for prometheus-node-exporter\n"
         "Wants=" + std::string(kTimerInstance) + "\n"
         "\n"
         "[Service]\n"
         "Type=oneshot\n"
         "ExecStart=/usr/local/sbin/getmetrics\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

std::string TimerTemplateText() {
  return "\n"
         "[Unit]\n"
         "Description=%i restart\n"
         "\n"
         "[Timer]\n"
         "Unit=%i.service\n"
         "OnCalendar=*-*-* *:*:00\n"
         "\n"
         "[Install]\n"
         "WantedBy=timers.target\n";
}

}  // namespace nodeexporter
