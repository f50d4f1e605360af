"""-status on a booted Debian after -c npg: the whole stack working, then with a unit stopped."""
import json

from container import wait_for
import layout as lay

SCAN = ("-n", "127.0.0.2/32")  # another loopback address reaches the local exporter as a new host


def report(system):
    r = system.tool("-status", "-o", "json", timeout=60)
    return r.returncode, json.loads(r.stdout)


def checks(doc):
    return {(s["id"], c["id"]): c for s in doc["sections"] for c in s["checks"]}


def scraped_and_fresh(system):
    code, doc = report(system)
    c = checks(doc)
    targets = c[("prometheus", "targets")]
    settled = targets.get("unknown", 1) == 0 and c[("node-exporter", "textfile_metrics")]["state"] == "ok"
    return (code, doc) if settled else None


def test_configured_stack_is_ok_and_stopped_units_are_named(system, grafana_fixtures):
    r = system.tool("-c", "npg", *SCAN)
    assert r.returncode == 0, r.stdout + r.stderr
    # The timer fires at second 00 of every minute; Prometheus scrapes every 15 s.
    code, doc = wait_for("every target scraped and the text-file metrics written",
                         lambda: scraped_and_fresh(system), timeout=100, interval=2)
    # Without -notify the package's example still decides where alerts go: the one warning.
    not_ok = [key for key, check in checks(doc).items() if check["state"] != "ok"]
    assert code == 1 and not_ok == [("prometheus", "notifications")], json.dumps(doc, indent=1)
    text = system.tool("-status", timeout=60)
    assert text.returncode == 1, text.stdout + text.stderr
    assert text.stdout.splitlines()[-1] == "ok: %d, warn: 1, fail: 0" % doc["counts"]["ok"]
    assert lay.METRIC  # written by the layout's getmetrics, which the timer runs

    system.systemctl("stop", "node-exporter.service")

    def exporter_down():
        code, doc = report(system)
        targets = checks(doc)[("prometheus", "targets")]
        # Every target of the exporter down: only Prometheus itself is left up.
        return (code, doc) if targets["up"] == 1 and targets["down"] >= 2 else None

    code, doc = wait_for("the exporter's targets down", exporter_down, timeout=90, interval=2)
    assert code == 3
    c = checks(doc)
    assert c[("node-exporter", "unit")]["state"] == "fail"
    assert "node-exporter.service" in c[("node-exporter", "unit")]["text"]
    down = {t["instance"]: t for t in c[("prometheus", "targets")]["targets_down"]}
    assert "127.0.0.2:9100" in down, down
    for target in down.values():
        assert "connection refused" in target["last_error"], target
    text = system.tool("-status", timeout=60).stdout
    assert any("127.0.0.2:9100" in line and "connection refused" in line for line in text.splitlines()), text

    system.systemctl("start", "node-exporter.service")
    system.systemctl("stop", "grafana.service")
    code, doc = report(system)
    assert code == 3
    c = checks(doc)
    assert c[("grafana", "unit")]["state"] == "fail"
    assert "grafana.service" in c[("grafana", "unit")]["text"]
    assert c[("grafana", "health")]["state"] == "fail"
    text = system.tool("-status", timeout=60).stdout
    assert any("[fail]" in line and "grafana.service" in line for line in text.splitlines()), text
