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
}

}  // namespace
