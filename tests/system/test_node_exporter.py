"""-c n and -u n against a real systemd: the exporter, the metrics service and its timer."""
import re

from container import wait_for
import layout as lay

UNIT = "/lib/systemd/system/node-exporter.service"
EXPORTER = "/usr/local/bin/node-exporter"
CONFIGURED_ARGS = [EXPORTER, "--collector.textfile.directory=/var/lib/node_exporter", "--collector.systemd"]
TIMER = "timer@getmetrics.timer"


def exec_start_lines(system):
    return [line for line in system.read(UNIT).splitlines() if line.startswith("ExecStart=")]


def running_argv(system, unit):
    """The command line of the unit's main process as the kernel has it."""
    pid = system.show(unit, "MainPID")
    assert pid not in ("", "0"), "%s has no main process" % unit
    return system.read("/proc/%s/cmdline" % pid).split("\0")[:-1]


def metrics(system):
    return system.run("curl --silent --max-time 5 http://127.0.0.1:9100/metrics", check=False).stdout


def test_configure_restarts_exporter_and_timer_feeds_it(system):
    before = system.show("node-exporter.service", "MainPID")
    r = system.tool("-c", "n")
    assert r.returncode == 0, r.stdout + r.stderr

    assert exec_start_lines(system) == ["ExecStart=" + " ".join(CONFIGURED_ARGS)]
    assert "EnvironmentFile=/etc/default/node-exporter" in system.read(UNIT).splitlines()
    # systemd was reloaded, and the running exporter is a new process with the new line.
    assert system.show("node-exporter.service", "NeedDaemonReload") == "no"
    assert system.is_active("node-exporter.service") == "active"
    assert system.show("node-exporter.service", "MainPID") != before
    assert running_argv(system, "node-exporter.service") == CONFIGURED_ARGS

    assert system.is_enabled(TIMER) == "enabled"
    assert system.is_active(TIMER) == "active"
    assert system.show(TIMER, "Triggers") == "getmetrics.service"

    # The timer fires at second 00 of every minute; getmetrics then writes its .prom file.
    line = wait_for("the getmetrics metric on the exporter",
                    lambda: re.search(r"^%s \S+$" % lay.METRIC, metrics(system), re.M), timeout=80, interval=1)
    assert line
    assert system.show("getmetrics.service", "Result") == "success"
    assert system.show("getmetrics.service", "ExecMainStatus") == "0"
    # The systemd collector reads the real systemd.
    assert re.search(r'^node_systemd_unit_state\{name="node-exporter.service",state="active"[^}]*\} 1$',
                     metrics(system), re.M)


def test_unconfigure_takes_timer_away_and_strips_start_line(system):
    assert system.tool("-c", "n").returncode == 0
    assert system.is_active(TIMER) == "active"
    before = system.show("node-exporter.service", "MainPID")

    r = system.tool("-u", "n")
    assert r.returncode == 0, r.stdout + r.stderr

    assert system.is_active(TIMER) == "inactive"
    assert system.is_enabled(TIMER) != "enabled"
    assert not system.exists("/etc/systemd/system/timers.target.wants/" + TIMER)
    for gone in ("/etc/systemd/system/getmetrics.service", "/etc/systemd/system/timer@.timer",
                 "/var/lib/node_exporter"):
        assert not system.exists(gone), gone
    assert system.show("getmetrics.service", "LoadState") == "not-found"

    assert exec_start_lines(system) == ["ExecStart=" + EXPORTER]
    assert system.show("node-exporter.service", "NeedDaemonReload") == "no"
    assert system.is_active("node-exporter.service") == "active"
    assert system.show("node-exporter.service", "MainPID") != before
    assert running_argv(system, "node-exporter.service") == [EXPORTER]
    assert lay.METRIC not in metrics(system)


DEBIAN_UNIT = "/lib/systemd/system/prometheus-node-exporter.service"
DEBIAN_ENVIRONMENT = "/etc/default/prometheus-node-exporter"
DEBIAN_EXPORTER = "/usr/bin/prometheus-node-exporter"


def test_configure_on_a_plain_debian_host(debian_system):
    system = debian_system
    assert not system.exists("/etc/default/node-exporter")
    assert system.exists(DEBIAN_ENVIRONMENT)
    r = system.tool("-c", "n")
    assert r.returncode == 0, r.stdout + r.stderr

    text = system.read(DEBIAN_UNIT)
    # The unit still names Debian's environment file, which exists: systemd starts it.
    assert "EnvironmentFile=" + DEBIAN_ENVIRONMENT in text.splitlines()
    args = [DEBIAN_EXPORTER, "--collector.textfile.directory=/var/lib/node_exporter", "--collector.systemd"]
    assert [ln for ln in text.splitlines() if ln.startswith("ExecStart=")] == ["ExecStart=" + " ".join(args)]
    assert system.is_active("prometheus-node-exporter.service") == "active"
    assert running_argv(system, "prometheus-node-exporter.service") == args
    assert system.is_enabled(TIMER) == "enabled"
    assert system.is_active(TIMER) == "active"


def test_a_failed_configure_on_a_plain_debian_host_takes_back_the_timer(debian_system):
    system = debian_system
    before = system.read(DEBIAN_UNIT)
    # The exporter cannot start on the rewritten unit: a check before its start refuses the
    # text-file collector.
    system.run("mkdir -p /etc/systemd/system/prometheus-node-exporter.service.d")
    system.write("/etc/systemd/system/prometheus-node-exporter.service.d/break.conf",
                 "[Service]\nExecStartPre=/bin/sh -c '! grep -q collector.textfile %s'\n" % DEBIAN_UNIT)
    system.systemctl("daemon-reload")
    assert system.is_active("prometheus-node-exporter.service") == "active"
    r = system.tool("-c", "n")
    assert r.returncode == 21, r.stdout + r.stderr
    assert system.read(DEBIAN_UNIT) == before
    assert system.is_active("prometheus-node-exporter.service") == "active"
    assert system.is_enabled(TIMER) != "enabled"
    assert system.is_active(TIMER) != "active"
