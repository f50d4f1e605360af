"""Runs that would leave a service broken end with exit 21, name the unit, show its journal, and
leave the host as it was before the run.

systemctl restart of a simple service returns as soon as the process is spawned, so a start
line that cannot run only shows when the unit is watched after the action; a configuration
the server refuses is caught by promtool before it is written.
"""
import re

BAD_PROMETHEUS_CONFIG = """global:
  scrape_interval: sometimes
scrape_configs:
  - job_name: "prometheus"
    static_configs:
      - targets: ["localhost:9090"]
"""

NODE_UNIT = "/lib/systemd/system/node-exporter.service"
CONFIG = "/etc/prometheus/prometheus.yml"


ANSI = re.compile(r"\x1b\[[0-9;]*m")


def error_lines(result):
    lines = ANSI.sub("", result.stdout).splitlines()
    return [ln.split("] - ", 1)[1] for ln in lines if "[ ERROR ] - " in ln]


def test_exporter_that_cannot_start_gets_its_old_unit_back(system):
    system.run("rm /usr/local/bin/node-exporter")
    before = system.read(NODE_UNIT)
    r = system.tool("-c", "n")
    assert r.returncode == 21, r.stdout + r.stderr
    lines = error_lines(r)
    assert lines[0].startswith("node-exporter.service did not come up (systemctl restart) [ ")
    # The unit's own journal lines since the restart tell why.
    assert any("Failed to locate executable /usr/local/bin/node-exporter" in ln for ln in lines[1:])
    assert "the previous unit was put back: " + NODE_UNIT in lines
    # What the run did to the timer is taken back too.
    assert any(ln.startswith("taken back: ") for ln in lines)
    assert system.read(NODE_UNIT) == before
    assert system.show("node-exporter.service", "NeedDaemonReload") == "no"


def test_configuration_prometheus_refuses_is_never_written(system):
    system.run("cat > %s <<'EOF'\n%sEOF" % (CONFIG, BAD_PROMETHEUS_CONFIG))
    pid = system.show("prometheus.service", "MainPID")
    r = system.tool("-c", "p", "-n", "127.0.0.2/32")
    assert r.returncode == 21, r.stdout + r.stderr
    lines = error_lines(r)
    assert lines[0] == "promtool refused the configuration: %s [ exit status 1 ]" % CONFIG
    assert any('not a valid duration string: "sometimes"' in ln for ln in lines[1:])
    # The file the administrator had stays byte for byte; the running server is left alone.
    assert system.read(CONFIG) == BAD_PROMETHEUS_CONFIG
    # The text promtool refused was checked beside the file and is gone.
    assert [n for n in system.run("ls -A /etc/prometheus").stdout.split() if n.startswith(".")] == []
    assert system.is_active("prometheus.service") == "active"
    assert system.show("prometheus.service", "MainPID") == pid


def test_prometheus_that_cannot_start_ends_the_run_with_21(system):
    system.run("systemctl mask prometheus.service && systemctl stop prometheus.service")
    before = system.read(CONFIG)
    # Nothing to add (Debian's configuration scrapes this host already): only the start is tried.
    r = system.tool("-c", "p", "-n", "127.0.0.1/32")
    assert r.returncode == 21, r.stdout + r.stderr
    assert error_lines(r)[0] == "exec: systemctl start prometheus [ exit status 1 ]"
    assert "masked" in r.stderr
    assert system.read(CONFIG) == before
    assert system.is_active("prometheus.service") == "inactive"


def test_grafana_without_its_program_ends_the_run_with_21(system, grafana_fixtures):
    system.run("rm /usr/sbin/grafana-server")
    r = system.tool("-c", "g")
    assert r.returncode == 21, r.stdout + r.stderr
    lines = error_lines(r)
    assert lines[0].startswith("grafana.service did not come up (systemctl start) [ ")
    assert any("status=203/EXEC" in ln for ln in lines[1:])
