"""What a run that succeeds leaves running: only changed units are restarted or reloaded, a
second run restarts nothing, and Debian's own unit names need no renaming."""
import json

from container import wait_for

SECOND_ADDRESS = "127.0.0.2"  # any loopback address reaches the exporter, which listens on all


def main_pids(system, units):
    return {u: system.show(u, "MainPID") for u in units}


def target_up(system, address):
    r = system.run("curl --silent --max-time 5 http://127.0.0.1:9090/api/v1/targets", check=False)
    try:
        targets = json.loads(r.stdout)["data"]["activeTargets"]
    except (ValueError, KeyError, TypeError):
        return None
    return next((t for t in targets if t["labels"].get("instance") == address and t["health"] == "up"), None)


def test_new_hosts_reach_prometheus_by_a_reload(system):
    wait_for("prometheus to run", lambda: system.is_active("prometheus.service") == "active", timeout=30)
    pid = system.show("prometheus.service", "MainPID")
    r = system.tool("-c", "p", "-n", SECOND_ADDRESS + "/32")
    assert r.returncode == 0, r.stdout + r.stderr
    assert '    job: "node_2"' in system.read("/etc/prometheus/tavi-monitoring.targets.yml")
    # The same process took the new job: no restart, no replay of its write-ahead log.
    assert system.show("prometheus.service", "MainPID") == pid
    assert system.show("prometheus.service", "NRestarts") == "0"
    up = wait_for("Prometheus to scrape the new job", lambda: target_up(system, SECOND_ADDRESS + ":9100"),
                  timeout=60, interval=1)
    assert up["labels"]["job"] == "node_2"


def test_second_run_restarts_nothing(system, grafana_fixtures):
    r = system.tool("-c", "npg", "-n", SECOND_ADDRESS + "/32")
    assert r.returncode == 0, r.stdout + r.stderr
    units = ("node-exporter.service", "prometheus.service", "grafana.service")
    before = main_pids(system, units)
    timer = system.show("timer@getmetrics.timer", "ActiveEnterTimestampMonotonic")
    loads = system.show("prometheus.service", "ExecMainStartTimestampMonotonic")

    r = system.tool("-c", "npg", "-n", SECOND_ADDRESS + "/32")
    assert r.returncode == 0, r.stdout + r.stderr
    assert main_pids(system, units) == before
    assert system.show("timer@getmetrics.timer", "ActiveEnterTimestampMonotonic") == timer
    assert system.show("prometheus.service", "ExecMainStartTimestampMonotonic") == loads
    # Not even a reload of systemd: the journal shows none after the second run began.
    assert "Reloading." not in system.journal().split("grafana-server stand-in started")[-1]


def test_debian_unit_names_work_without_renaming(system):
    # A plain Debian host: the exporter only under Debian's name.
    system.run("systemctl disable --now node-exporter.service && rm /lib/systemd/system/node-exporter.service "
               "/etc/systemd/system/prometheus-node-exporter.service && systemctl daemon-reload && "
               "systemctl start prometheus-node-exporter.service")
    r = system.tool("-c", "n")
    assert r.returncode == 0, r.stdout + r.stderr
    unit = system.read("/lib/systemd/system/prometheus-node-exporter.service")
    assert ("ExecStart=/usr/bin/prometheus-node-exporter --collector.textfile.directory=/var/lib/node_exporter "
            "--collector.systemd") in unit.splitlines()
    assert system.is_active("prometheus-node-exporter.service") == "active"
    pid = system.show("prometheus-node-exporter.service", "MainPID")
    argv = system.read("/proc/%s/cmdline" % pid).split("\0")[:-1]
    assert argv[1:] == ["--collector.textfile.directory=/var/lib/node_exporter", "--collector.systemd"]
