"""-status end to end: a configured host in the sandbox, the real Prometheus and node
exporters on a private loopback (stack.Stack), and the program's answer in both forms."""
import glob
import json
import re
import secrets
import shutil
import subprocess
import sys
import time
from pathlib import Path

import pytest

from sandbox import fixtures_dir
from stack import Stack

pytestmark = pytest.mark.skipif(
    not all(shutil.which(t) for t in ("prometheus", "prometheus-node-exporter", "curl", "jq")),
    reason="needs prometheus, prometheus-node-exporter, curl and jq (scripts/setup.sh installs them)")

DETAILED = "/var/lib/grafana/dashboards/DetailedNodesMetrics.json"
AVERAGED = "/var/lib/grafana/dashboards/AveragedNodesMetrics.json"
DATASOURCE = ("\napiVersion: 1\n\ndatasources:\n  - name: 'Prometheus'\n    type: prometheus\n"
              "    access: proxy\n    url: http://localhost:9090\n    version: 1\n    editable: true\n")
UNITS = ["node-exporter.service", "timer@getmetrics.timer", "prometheus", "grafana.service"]


def configured_host(sb):
    """What -c npg leaves on a host: the units, the data source and both dashboards, the
    metrics service's text-file metrics; every unit enabled and running."""
    for unit in ("node-exporter.service", "prometheus.service", "grafana.service"):
        sb.write(f"/lib/systemd/system/{unit}", "[Service]\nExecStart=/usr/bin/true\n")
    sb.write("/etc/systemd/system/timer@.timer", "[Timer]\nUnit=%i.service\n")
    sb.write("/etc/grafana/provisioning/datasources/tavi.yaml", DATASOURCE)
    sb.write(AVERAGED, json.dumps({"title": "Averaged", "panels": [{"id": 1}]}))
    sb.write(DETAILED, json.dumps({"title": "Detailed", "panels": [{"id": 1}, {"id": 2}]}))
    sb.write("/var/lib/node_exporter/getmetrics.prom", "# TYPE tavi_getmetrics gauge\ntavi_getmetrics 1\n")
    for unit in UNITS:
        sb.set_unit(unit, enabled=True, active=True)


@pytest.fixture
def stack(sb):
    configured_host(sb)
    s = Stack(sb.path("/var/lib/node_exporter")).up()
    yield s
    s.down()


def status(sb, stack, *args, env=None):
    return sb.run("-status", *args, netns=stack.ns, env=env, timeout=60)


def states(result):
    """(section, check) -> state of a JSON report."""
    doc = json.loads(result.stdout)
    return {(s["id"], c["id"]): c["state"] for s in doc["sections"] for c in s["checks"]}


def test_healthy_host_is_ok(sb, stack):
    r = status(sb, stack)
    assert r.returncode == 0, r.stdout + r.stderr
    assert "[warn" not in r.stdout and "[fail" not in r.stdout, r.stdout
    assert r.stdout.splitlines()[-1].endswith("warn: 0, fail: 0"), r.stdout
    assert "targets in 3 jobs: 3 up, 0 down" in r.stdout
    assert "\x1b[" not in r.stdout  # not a terminal: no colours
    # Read-only: no systemctl action.
    assert sb.systemctl_actions() == []


def test_stopped_exporter_is_a_down_target_with_prometheus_error(sb, stack):
    stack.stop("other")
    health = stack.wait_targets({"prometheus": "up", "node_1": "up", "node_2": "down"})
    error = health["node_2"][1]
    assert "connection refused" in error
    r = status(sb, stack)
    assert r.returncode == 1, r.stdout + r.stderr
    assert "targets in 3 jobs: 2 up, 1 down" in r.stdout
    # Named below its check, with Prometheus's own words and since when.
    line = next(l for l in r.stdout.splitlines() if "node_2 127.0.0.1:9102" in l)
    assert "connection refused" in line and ("down since" in line or "not up in the last" in line), line
    j = status(sb, stack, "-o", "json")
    assert j.returncode == 1
    doc = json.loads(j.stdout)
    targets = next(c for s in doc["sections"] for c in s["checks"] if c["id"] == "targets")
    assert targets["state"] == "warn"
    [down] = targets["targets_down"]
    assert down["job"] == "node_2" and down["instance"] == "127.0.0.1:9102"
    assert "connection refused" in down["last_error"]


def test_unreachable_prometheus_is_a_fail_with_its_reason(sb, stack):
    stack.stop("prometheus")
    r = status(sb, stack)
    assert r.returncode == 3, r.stdout + r.stderr
    line = next(l for l in r.stdout.splitlines() if "Prometheus is not ready" in l)
    assert "[fail]" in line and "127.0.0.1:9090" in line and "connect" in line.lower(), line
    s = states(status(sb, stack, "-o", "json"))
    assert s[("prometheus", "ready")] == "fail"
    assert s[("prometheus", "targets")] == "skip"
    assert s[("grafana", "datasource")] == "fail"  # the data source is this Prometheus


def test_broken_dashboard_is_a_fail_naming_it(sb, stack):
    sb.write(DETAILED, '{"title": "Detailed", "panels": [')
    r = status(sb, stack)
    assert r.returncode == 3, r.stdout + r.stderr
    line = next(l for l in r.stdout.splitlines() if DETAILED in l)
    assert "[fail]" in line and "not valid JSON" in line, line
    assert states(status(sb, stack, "-o", "json"))[("grafana", "dashboard_detailed")] == "fail"


def test_grafana_failing_and_silent(sb, stack):
    stack.grafana("failing")
    s = states(status(sb, stack, "-o", "json"))
    assert s[("grafana", "health")] == "fail"
    # A Grafana that takes the question and never answers costs the time limit, no more.
    stack.grafana("silent")
    started = time.monotonic()
    r = status(sb, stack, env={"TAVI_STATUS_TIMEOUTS": "200ms,700ms"})
    assert time.monotonic() - started < 20
    assert r.returncode == 3
    line = next(l for l in r.stdout.splitlines() if "Grafana does not answer" in l)
    assert "timed out" in line.lower(), line


def test_json_parses_with_jq_and_holds_the_text_states(sb, stack):
    stack.stop("other")
    stack.wait_targets({"prometheus": "up", "node_1": "up", "node_2": "down"})
    sb.set_unit("grafana.service", enabled=False, active=True)
    text = status(sb, stack)
    j = status(sb, stack, "-o", "json")
    assert text.returncode == j.returncode == 1
    jq = subprocess.run(["jq", "-r", '.sections[].checks[] | "[\\(.state)] \\(.text)"'], input=j.stdout,
                        capture_output=True, text=True, check=True)
    # The two runs are seconds apart: the metrics' age may differ between them.
    def same(t):
        return re.sub(r"[0-9]+ s old", "N s old", t)
    lines = [same(l.strip()) for l in text.stdout.splitlines()]
    for item in same(jq.stdout).splitlines():
        state, rest = item.split("] ", 1)
        assert any(l.startswith(state) and l.endswith("] " + rest) for l in lines), (item, text.stdout)
    summary = subprocess.run(["jq", "-r", '.state, .counts.warn, .counts.fail'], input=j.stdout,
                             capture_output=True, text=True, check=True).stdout.split()
    assert summary == ["warn", "2", "0"]
    assert text.stdout.splitlines()[-1].endswith("warn: 2, fail: 0")


def libcurl_loads(sb, *args, netns=None):
    """The run of the program with args, and the dynamic linker's lines on the program itself
    loading libcurl (at start or by dlopen; a child such as curl(1) does not count)."""
    r = sb.shell("LD_DEBUG=files LD_DEBUG_OUTPUT=/tmp/ld " + sb.command(*args), netns=netns, timeout=60)
    program = str(sb.program_path())
    lines = [line for log in sb.path("/tmp").glob("ld.*") for line in log.read_text().splitlines()]
    assert any("file=libstdc++" in line and program in line for line in lines), "LD_DEBUG showed nothing"
    return r, [line.split(":", 1)[1].strip() for line in lines if "file=libcurl" in line and program in line]


def test_status_asks_through_libcurl_loaded_on_use(sb, stack):
    r, loads = libcurl_loads(sb, "-status", netns=stack.ns)
    assert r.returncode == 0, r.stdout + r.stderr
    assert "targets in 3 jobs: 3 up, 0 down" in r.stdout
    assert loads and all("dynamically loaded by" in line for line in loads), loads


@pytest.mark.parametrize("args", [["-version"], ["-c", "n"], ["-diff", "-c", "g"]])
def test_runs_that_ask_no_service_load_no_libcurl(sb, args):
    r, loads = libcurl_loads(sb, *args)
    assert r.returncode >= 0, r.stderr  # ended by itself, not by a signal
    assert loads == []


def test_missing_libcurl_fails_the_checks_that_ask_with_the_reason(sb, stack):
    # Removed only in the sandbox's own layer over /usr.
    libraries = glob.glob("/usr/lib/*/libcurl.so.4*")
    assert libraries
    r = sb.shell("rm -f -- %s && %s" % (" ".join(libraries), sb.command("-status", "-o", "json")), netns=stack.ns,
                 timeout=60)
    assert r.returncode == 3, r.stdout + r.stderr
    doc = json.loads(r.stdout)
    c = {(s["id"], k["id"]): k for s in doc["sections"] for k in s["checks"]}
    for asks in (("prometheus", "ready"), ("grafana", "health")):
        assert c[asks]["state"] == "fail", c[asks]
        assert "libcurl could not be loaded: libcurl.so.4: cannot open shared object file" in c[asks]["text"], c[asks]
    # What needs no service is still checked.
    assert c[("node-exporter", "unit")]["state"] == "ok"
    assert all(Path(f).exists() for f in libraries)  # the host keeps its own


def test_not_installed_sections_are_skipped(sb):
    r = sb.run("-status")
    assert r.returncode == 0, r.stdout + r.stderr
    assert r.stdout.count("not installed") == 3


@pytest.mark.parametrize("args, named", [(["-status", "-o", "yaml"], "-o"), (["-o", "json"], "-o"),
                                         (["-status", "-c", "n"], "-c"), (["-status", "-diff"], "-diff"),
                                         (["-status", "-u", "g"], "-u"), (["-status", "-p", "-1"], "-p")])
def test_bad_combinations_are_usage_errors(sb, args, named):
    r = sb.run(*args)
    assert r.returncode == 2, r.stdout + r.stderr
    assert r.stdout == ""  # a script reading the report gets none, and the reason is on stderr
    assert len(r.stderr.splitlines()) == 1 and ": " + named + " [" in r.stderr, r.stderr
    assert sb.systemctl_calls() == []


def test_bad_time_limits_are_usage_errors(sb):
    r = sb.run("-status", env={"TAVI_STATUS_TIMEOUTS": "fast"})
    assert r.returncode == 2
    assert "TAVI_STATUS_TIMEOUTS" in r.stderr


HOSTILE = Path(__file__).resolve().parent / "hostile.py"


@pytest.fixture
def hostile(sb):
    """Starts hostile.py's mode on Prometheus's, Grafana's and the exporter's ports in a
    namespace of its own, on a host with every section installed; yields the namespace."""
    configured_host(sb)
    ns = f"tavi-hs-{secrets.token_hex(3)}"
    subprocess.run(["ip", "netns", "add", ns], check=True)
    subprocess.run(["ip", "-n", ns, "link", "set", "lo", "up"], check=True)
    procs = []

    def start(mode):
        p = subprocess.Popen(["ip", "netns", "exec", ns, sys.executable, str(HOSTILE), mode],
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        procs.append(p)
        assert p.stdout.readline().strip() == "ready"
        return ns
    yield start
    for p in procs:
        p.kill()
        p.wait()
    subprocess.run(["ip", "netns", "delete", ns], check=False)


def checks(result):
    """(section, check) -> the check's JSON object."""
    doc = json.loads(result.stdout)
    return {(s["id"], c["id"]): c for s in doc["sections"] for c in s["checks"]}


DEEP = "the answer is nested deeper than 64 levels"


# Whatever answers on the services' ports, -status ends with a report: each check that asked
# fails with the reason, and nothing of the answer beyond its bound is read or kept.
@pytest.mark.parametrize("mode, fails", [
    ("deep", {("prometheus", "targets"): DEEP, ("prometheus", "rules"): DEEP, ("prometheus", "alerts"): DEEP,
              ("prometheus", "alertmanagers"): DEEP, ("prometheus", "config"): "answer larger than 65536 bytes",
              ("grafana", "health"): "answer larger than 65536 bytes"}),
    ("huge", {("prometheus", "targets"): "answer larger than 16777216 bytes",
              ("prometheus", "rules"): "answer larger than 8388608 bytes",
              ("prometheus", "alerts"): "answer larger than 8388608 bytes",
              ("node-exporter", "metrics"): "answer larger than 16777216 bytes"}),
])
def test_hostile_answers_fail_with_their_reason(sb, hostile, mode, fails):
    ns = hostile(mode)
    r = sb.run("-status", "-o", "json", netns=ns, timeout=120)
    assert r.returncode == 3, r.stdout + r.stderr
    found = checks(r)
    for key, why in fails.items():
        assert found[key]["state"] == "fail", found[key]
        assert why in found[key]["text"], found[key]
    text = sb.run("-status", netns=ns, timeout=120)
    assert text.returncode == 3 and DEEP in text.stdout if mode == "deep" else text.returncode == 3


def test_answers_within_their_bounds_are_kept_in_part(sb, hostile):
    ns = hostile("many")
    found = checks(sb.run("-status", "-o", "json", netns=ns, timeout=120))
    targets, alerts = found[("prometheus", "targets")], found[("prometheus", "alerts")]
    assert (targets["down"], len(targets["targets_down"]), targets["targets_down_omitted"]) == (200000, 12000, 188000)
    assert (len(targets["jobs"]), targets["jobs_omitted"]) == (12000, 188000)
    assert alerts["text"] == "100000 alerts firing"
    assert (len(alerts["firing"]), alerts["firing_omitted"]) == (12000, 88000)


def test_a_listener_that_drips_costs_the_time_limit_and_no_more(sb, hostile):
    ns = hostile("drip")
    r = sb.run("-status", "-o", "json", netns=ns, env={"TAVI_STATUS_TIMEOUTS": "200ms,1s"}, timeout=60)
    assert r.returncode == 3, r.stdout + r.stderr
    found = checks(r)
    # The exporter, asked first, drips until the time is up; what comes after is not asked.
    assert "timed out: the time for all questions is used up" in found[("node-exporter", "metrics")]["text"]
    for key in (("prometheus", "ready"), ("grafana", "health")):
        assert "not asked: the time for all questions is used up" in found[key]["text"], found[key]


# ---- Prometheus where its start line says it listens ------------------------------------------

OWN_ADDRESS = "10.214.0.1"


@pytest.fixture
def moved(sb):
    """The stack with Prometheus listening only on an address of this host that is not loopback,
    as Debian's unit starts it with that address in its ARGS."""
    configured_host(sb)
    sb.write("/lib/systemd/system/prometheus.service", (fixtures_dir() / "systemd" / "prometheus.service").read_text())
    sb.write("/etc/default/prometheus", f'ARGS="--web.listen-address={OWN_ADDRESS}:9090"\n')
    s = Stack(sb.path("/var/lib/node_exporter"), listen=f"{OWN_ADDRESS}:9090").up()
    yield s
    s.down()


def test_prometheus_on_an_address_of_this_host_is_asked_there(sb, moved):
    r = status(sb, moved, "-o", "json")
    checks = {c["id"]: c for s in json.loads(r.stdout)["sections"] if s["id"] == "prometheus" for c in s["checks"]}
    assert checks["ready"]["state"] == "ok", r.stdout
    assert checks["ready"]["url"] == f"http://{OWN_ADDRESS}:9090/-/ready"
    assert checks["config"]["state"] == "ok" and checks["targets"]["state"] == "ok", r.stdout


def test_an_address_that_is_not_this_host_s_is_never_asked(sb, moved):
    # The unit's ARGS may name any address: only this host's own are asked.
    sb.write("/etc/default/prometheus", 'ARGS="--web.listen-address=10.214.0.2:9090"\n')
    r = status(sb, moved, "-o", "json")
    checks = {c["id"]: c for s in json.loads(r.stdout)["sections"] if s["id"] == "prometheus" for c in s["checks"]}
    assert checks["ready"]["state"] == "fail"
    assert "refused: http://10.214.0.2:9090/-/ready is not a loopback address nor one of this host's" in \
        checks["ready"]["text"]
