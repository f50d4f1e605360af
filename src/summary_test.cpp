#include "src/summary.h"

#include <gtest/gtest.h>

namespace {

TEST(TUnitsDone, UnitsByWhatWasDoneToThem) {
  TUnitsDone done;
  done.Note("start", "timer@getmetrics.timer");
  done.Note("", "grafana.service");  // running, nothing changed: left alone
  done.Note("restart", "node-exporter.service");
  done.Note("reload", "prometheus");
  done.Note("restart", "grafana.service");
  EXPECT_EQ(SummaryLine("node-exporter", done.Items(3)),
            "node-exporter: changes on disk: 3, started: timer@getmetrics.timer, reloaded: prometheus, "
            "restarted: node-exporter.service, grafana.service");
  EXPECT_EQ(SummaryLine("grafana", TUnitsDone().Items(0)), "grafana: changes on disk: 0, units: left as they were");

  // Taking a unit down is something done too, not units left as they were.
  TUnitsDone down;
  down.Note("disable", "grafana.service");
  down.Note("stop", "grafana.service");
  down.Note("enable", "timer@getmetrics.timer");
  EXPECT_EQ(SummaryLine("grafana", down.Items(2)),
            "grafana: changes on disk: 2, enabled: timer@getmetrics.timer, disabled: grafana.service, "
            "stopped: grafana.service");
}

}  // namespace
