"""Runs that leave a service broken, and how that shows in systemd rather than in the exit status.

systemctl restart of a simple service returns as soon as the process is spawned, so a start
line that cannot run, or a configuration the server refuses, is invisible in the tool's exit
status: only the unit's state and the journal tell.
"""
import pytest

from container import wait_for

BAD_PROMETHEUS_CONFIG = """global:
  scrape_interval: sometimes
scrape_configs:
  - job_name: "prometheus"
    static_configs:
      - targets: ["localhost:9090"]
"""

CASES = {
    # The exporter cannot be found under its Tavi name, so the rewritten start line names a
    # program that does not exist.
    "exporter start line without a program": dict(
        prepare="rm /usr/local/bin/node-exporter",
        args=("-c", "n"), unit="node-exporter.service",
        journal=("Failed to locate executable /usr/local/bin/node-exporter", "status=203/EXEC")),
    # An administrator's configuration that Prometheus refuses, extended by the tool.
    "prometheus configuration it refuses": dict(
        prepare="cat > /etc/prometheus/prometheus.yml <<'EOF'\n" + BAD_PROMETHEUS_CONFIG + "EOF",
        args=("-c", "p", "-n", "127.0.0.1/32"), unit="prometheus.service",
        journal=("Error loading config", "sometimes")),
}


@pytest.mark.parametrize("case", CASES.values(), ids=list(CASES))
def test_broken_service_shows_as_failed_unit(system, case):
    system.run(case["prepare"])
    r = system.tool(*case["args"])
    assert r.returncode == 0, r.stdout + r.stderr

    unit = case["unit"]
    wait_for("%s to fail" % unit, lambda: system.is_active(unit) == "failed", timeout=30)
    assert system.show(unit, "Result") == "exit-code"
    journal = system.journal(unit)
    for text in case["journal"]:
        assert text in journal, journal[-3000:]


def test_failed_prometheus_restart_ends_run_with_status_21(system):
    system.run("systemctl mask prometheus.service && systemctl stop prometheus.service")
    r = system.tool("-c", "p", "-n", "127.0.0.1/32")
    assert r.returncode == 21, r.stdout + r.stderr
    assert "exec restart prometheus" in r.stdout
    assert system.is_active("prometheus.service") == "inactive"
    assert "masked" in r.stderr
