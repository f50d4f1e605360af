"""The node exporter section, end to end: `-c n` and `-u n` against Debian's packaged unit."""
import os
import re
import shlex
import shutil

import pytest

import world

UNIT = "/lib/systemd/system/node-exporter.service"
SERVICE = "/etc/systemd/system/getmetrics.service"
TIMER = "/etc/systemd/system/timer@.timer"
COLLECTOR = "/var/lib/node_exporter"
INSTANCE = "timer@getmetrics.timer"
FALLBACK = "/usr/local/bin/node-exporter"
DEBIAN_UNIT = "/lib/systemd/system/prometheus-node-exporter.service"

SERVICE_TEXT = (
    "\n"
    "[Unit]\n"
    "Description=Get extended metrics for prometheus-node-exporter\n"
    "Wants=timer@getmetrics.timer\n"
    "\n"
    "[Service]\n"
    "Type=oneshot\n"
    "ExecStart=/usr/local/sbin/getmetrics\n"
    "\n"
    "[Install]\n"
    "WantedBy=multi-user.target\n"
    "\n")
TIMER_TEXT = (
    "\n"
    "[Unit]\n"
    "Description=%i restart\n"
    "\n"
    "[Timer]\n"
    "Unit=%i.service\n"
    "OnCalendar=*-*-* *:*:00\n"
    "\n"
    "[Install]\n"
    "WantedBy=timers.target\n"
    "\n")

# A unit of our own: checks around the start line and comments that name the key.
OWN_UNIT = """[Unit]
Description=Node exporter with start checks
# ExecStart is rewritten by the monitoring tool; ExecStartPre= and ExecStartPost= stay.

[Service]
Type=simple
; EnvironmentFile= names the exporter's arguments
EnvironmentFile=-/etc/default/prometheus-node-exporter
ExecStartPre=/bin/true
  ExecStart = /usr/bin/prometheus-node-exporter $ARGS
ExecStartPost=/bin/true
Restart=on-failure

[Install]
WantedBy=multi-user.target
"""


def start_line(exe):
    return f"ExecStart={exe} --collector.textfile.directory=/var/lib/node_exporter --collector.systemd"


def key_lines(text, key):
    return [ln for ln in text.splitlines() if re.match(rf"[ \t]*{key}[ \t]*=", ln)]


def debian_unit():
    if not os.path.exists(DEBIAN_UNIT):
        pytest.skip("prometheus-node-exporter is not installed (scripts/setup.sh installs it)")
    return open(DEBIAN_UNIT).read()


def stub_path(sb):
    return str(sb.root / "bin" / "node-exporter")


def tavi(sb, *args, before="", lang=None):
    """Runs the program inside the sandbox after the shell commands in before."""
    command = " ".join(shlex.quote(str(a)) for a in (sb.program_path(), *args))
    return sb.shell(f"set -e\n{before}\nexec {command}" if before else command, lang=lang)


def read_only(*dirs):
    """Shell commands that make dirs read-only inside the sandbox only (root ignores mode bits)."""
    return "\n".join(f"mount --bind {d} {d} && mount -o remount,bind,ro {d}" for d in dirs)


def verify(sb, *units):
    """Real systemd-analyze verify on sandbox unit files, host units available for the targets."""
    host_units = "/tmp/host-units"
    if not sb.exists(host_units):
        shutil.copytree("/lib/systemd/system", sb.path(host_units), symlinks=True)
    # The metrics program is not ours; a stand-in exists only inside this sandbox.
    script = f"""mount -t tmpfs tmpfs /usr/local/sbin
printf '#!/bin/sh\\n' >/usr/local/sbin/getmetrics && chmod 755 /usr/local/sbin/getmetrics
SYSTEMD_UNIT_PATH=/etc/systemd/system:/lib/systemd/system:{host_units} systemd-analyze verify {" ".join(units)}
"""
    return sb.shell(script)


def written(sb, path):
    return sb.read(path) if sb.exists(path) else None


# ---- configure ------------------------------------------------------------------------------

def test_configure_rewrites_debian_unit_and_installs_service_and_timer(sb):
    world.node_exporter(sb)
    packaged = debian_unit()
    r = sb.run("-ll", "trace", "-c", "n")
    assert r.returncode == 0, r.stdout + r.stderr

    exe = stub_path(sb)
    expected = (packaged
                .replace("EnvironmentFile=/etc/default/prometheus-node-exporter",
                         "EnvironmentFile=/etc/default/node-exporter")
                .replace("ExecStart=/usr/bin/prometheus-node-exporter $ARGS", start_line(exe)))
    assert sb.read(UNIT) == expected  # exactly as rewritten, no newline of the writer's
    assert sb.read(SERVICE) == SERVICE_TEXT
    assert sb.read(TIMER) == TIMER_TEXT
    d = sb.path(COLLECTOR)
    assert d.is_dir() and d.stat().st_mode & 0o7777 == 0o755 & ~current_umask()

    lines = r.plain.splitlines()
    assert lines[0].endswith("[ TRACE ] - entering to section: NODE-EXPORTER")
    assert lines[1].endswith(f"[ DEBUG ] - found node-exporter: {exe}")
    # The packaged unit is kept before it is rewritten.
    assert re.fullmatch(rf".*\[ INFO \] - backup: /var/backups/tavi-monitoring{UNIT}\.\d{{8}}T\d{{6}}Z", lines[2])
    # The unit, the service, the timer and the collector's directory; the backup is no change of its own.
    assert lines[3].endswith("[ INFO ] - node-exporter: changes on disk: 4, enabled: timer@getmetrics.timer, "
                             "started: timer@getmetrics.timer, node-exporter.service")
    assert len(lines) == 4


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def test_fallback_executable_when_lookup_finds_nothing(sb):
    path = f"{sb.root / 'bin'}:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
    if shutil.which("node-exporter", path=path):
        pytest.skip("a node-exporter is on this host's PATH")
    sb.write(UNIT, debian_unit())
    r = sb.run("-ll", "trace", "-c", "n")
    assert r.returncode == 0, r.stdout + r.stderr
    assert key_lines(sb.read(UNIT), "ExecStart") == [start_line(FALLBACK)]
    assert "found" not in r.plain


def test_own_unit_keeps_pre_post_and_comments(sb):
    world.node_exporter(sb)
    sb.write(UNIT, OWN_UNIT)
    r = sb.run("-c", "n")
    assert r.returncode == 0, r.stdout + r.stderr
    exe = stub_path(sb)
    got = sb.read(UNIT)
    # Every line stays byte for byte except the one real start line and the environment line.
    # The environment file stays optional, as the "-" made it.
    want = (OWN_UNIT
            .replace("EnvironmentFile=-/etc/default/prometheus-node-exporter",
                     "EnvironmentFile=-/etc/default/node-exporter")
            .replace("  ExecStart = /usr/bin/prometheus-node-exporter $ARGS", start_line(exe)))
    assert got == want
    assert key_lines(got, "ExecStart") == [start_line(exe)]

    r = sb.run("-u", "n")
    assert r.returncode == 0, r.stdout + r.stderr
    back = sb.read(UNIT)
    assert key_lines(back, "ExecStart") == [f"ExecStart={exe}"]
    assert key_lines(back, "ExecStartPre") == ["ExecStartPre=/bin/true"]
    assert key_lines(back, "ExecStartPost") == ["ExecStartPost=/bin/true"]
    assert "# ExecStart is rewritten by the monitoring tool; ExecStartPre= and ExecStartPost= stay.\n" in back


@pytest.mark.parametrize("own", [False, True], ids=["debian-unit", "own-unit"])
def test_systemd_accepts_written_units(sb, own):
    world.node_exporter(sb)
    if own:
        sb.write(UNIT, OWN_UNIT)
    else:
        debian_unit()
    assert sb.run("-c", "n").returncode == 0
    v = verify(sb, SERVICE, "/etc/systemd/system/" + INSTANCE, UNIT)
    assert (v.returncode, v.stdout, v.stderr) == (0, "", "")


def test_continued_start_line_leaves_nothing_for_systemd_to_warn_about(sb):
    # The old start line spans three lines; rewriting only its first would leave two stray lines
    # that systemd ignores with a warning.
    world.node_exporter(sb)
    sb.write(UNIT, OWN_UNIT.replace("  ExecStart = /usr/bin/prometheus-node-exporter $ARGS",
                                    "ExecStart=/usr/bin/prometheus-node-exporter \\\n"
                                    "    --web.listen-address=127.0.0.1:9100 \\\n    $ARGS"))
    assert sb.run("-c", "n").returncode == 0
    got = sb.read(UNIT)
    assert key_lines(got, "ExecStart") == [start_line(stub_path(sb))]
    assert "--web.listen-address" not in got and "$ARGS" not in got
    v = verify(sb, UNIT)
    assert (v.returncode, v.stdout, v.stderr) == (0, "", "")


def test_systemd_refuses_a_unit_with_every_execstart_mention_rewritten(sb):
    # Why only the exact key is rewritten: replacing each "ExecStart.*" gives the exporter three
    # start lines, and systemd will not start a simple service with more than one.
    world.node_exporter(sb)
    literal = re.sub(r"ExecStart.*", start_line(stub_path(sb)), OWN_UNIT)
    sb.write(UNIT, literal)
    v = verify(sb, UNIT)
    assert v.returncode != 0 and "more than one ExecStart=" in v.stderr


def test_rewritten_start_line_serves_textfile_metrics(sb):
    world.node_exporter(sb)
    debian_unit()
    assert sb.run("-c", "n").returncode == 0
    [line] = key_lines(sb.read(UNIT), "ExecStart")
    argv = shlex.split(line.split("=", 1)[1])
    assert argv[0] == stub_path(sb)  # node-exporter on PATH, running the packaged binary

    sb.write(f"{COLLECTOR}/tavi_e2e.prom", '# TYPE tavi_e2e_probe gauge\ntavi_e2e_probe{source="textfile"} 42\n')
    start = " ".join(shlex.quote(a) for a in argv)
    script = f"""port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
{start} --web.listen-address=127.0.0.1:$port >/tmp/exporter.log 2>&1 &
pid=$!
for i in $(seq 100); do curl -sf -o /dev/null http://127.0.0.1:$port/metrics && break; sleep 0.1; done
curl -sf http://127.0.0.1:$port/metrics >/tmp/metrics
rc=$?
kill $pid; wait $pid
cat /tmp/metrics
exit $rc
"""
    r = sb.shell(script, timeout=120)
    assert r.returncode == 0, r.stderr + sb.read("/tmp/exporter.log")
    assert 'tavi_e2e_probe{source="textfile"} 42' in r.stdout.splitlines()
    # The systemd collector is off unless asked for: its scrape line shows the flag took effect.
    assert re.search(r'^node_scrape_collector_success\{collector="systemd"\} [01]$', r.stdout, re.M)
    assert re.search(r'^node_scrape_collector_success\{collector="textfile"\} 1$', r.stdout, re.M)


# ---- systemctl call sequences -----------------------------------------------------------------

# What each timer state needs on a first run, when the timer's files are new: the changes only
# (the state queries and systemctl show, which watches a unit come up, are left out).
CONFIGURE_ACTIONS = {
    (False, False): ["enable", "start"],
    (True, False): ["start"],
    (False, True): ["enable", "restart"],
    (True, True): ["restart"],
}
UNCONFIGURE_ACTIONS = {
    (False, False): [],
    (True, False): ["disable"],
    (False, True): ["stop"],
    (True, True): ["disable", "stop"],
}
STATES = list(CONFIGURE_ACTIONS)
STATE_IDS = [f"enabled={e}-active={a}" for e, a in STATES]


@pytest.mark.parametrize("exporter_running", [False, True], ids=["exporter-stopped", "exporter-running"])
@pytest.mark.parametrize("state", STATES, ids=STATE_IDS)
def test_configure_calls_for_each_timer_state(sb, state, exporter_running):
    world.node_exporter(sb)
    sb.set_unit(INSTANCE, enabled=state[0], active=state[1])
    sb.set_unit("node-exporter.service", active=exporter_running)
    r = sb.run("-c", "n")
    assert r.returncode == 0, r.stdout + r.stderr
    timer = [f"{verb} {INSTANCE}" for verb in CONFIGURE_ACTIONS[state]]
    exporter = "restart" if exporter_running else "start"
    assert sb.systemctl_actions() == ["daemon-reload", *timer, f"{exporter} node-exporter.service"]
    assert sb.unit_state(INSTANCE) == (True, True)
    # Each unit started or restarted is watched until it is up.
    calls = sb.systemctl_calls()
    for unit in (INSTANCE, "node-exporter.service"):
        assert f"show -p ActiveState,SubState,Result,NRestarts {unit}" in calls


@pytest.mark.parametrize("state", STATES, ids=STATE_IDS)
def test_unconfigure_calls_for_each_timer_state(sb, state):
    world.node_exporter(sb)
    sb.set_unit(INSTANCE, enabled=state[0], active=state[1])
    sb.set_unit("node-exporter.service", active=True)
    r = sb.run("-u", "n")
    assert r.returncode == 0, r.stdout + r.stderr
    timer = [f"{verb} {INSTANCE}" for verb in UNCONFIGURE_ACTIONS[state]]
    assert sb.systemctl_actions() == [*timer, "daemon-reload", "restart node-exporter.service"]
    assert sb.unit_state(INSTANCE) == (False, False)
    # Nothing was configured before: the collector directory came and went, removals were silent.
    assert not sb.exists(COLLECTOR) and not sb.exists(SERVICE) and not sb.exists(TIMER)
    assert key_lines(sb.read(UNIT), "ExecStart") == [f"ExecStart={stub_path(sb)}"]
    assert r.stderr == ""


ACTION_FAILURES = [
    # (failing action, actions run up to and including it, and those that take back what it did:
    # the files go back, and systemd reads the units again)
    (("daemon-reload", ""), ["daemon-reload", "daemon-reload"]),
    (("enable", INSTANCE), ["daemon-reload", f"enable {INSTANCE}", "daemon-reload"]),
    # The timer this run enabled is disabled again (and stopped, whatever its start left).
    (("start", INSTANCE), ["daemon-reload", f"enable {INSTANCE}", f"start {INSTANCE}", f"stop {INSTANCE}",
                           f"disable {INSTANCE}", "daemon-reload"]),
]


@pytest.mark.parametrize("failing,actions", ACTION_FAILURES, ids=["daemon-reload", "enable", "start-timer"])
def test_a_failing_systemctl_action_ends_the_run_with_21(sb, failing, actions):
    world.node_exporter(sb)
    packaged = sb.read(UNIT)
    sb.fail_systemctl(*failing)
    r = sb.run("-c", "n")
    assert r.returncode == 21, r.stdout + r.stderr
    command = " ".join(["systemctl", *[w for w in failing if w]])
    assert error_line(r) == f"exec: {command} [ exit status 1 ]"
    assert sb.systemctl_actions() == actions
    assert sb.read(UNIT) == packaged
    assert not sb.exists(SERVICE) and not sb.exists(TIMER) and not sb.exists(COLLECTOR)


@pytest.mark.parametrize("how", ["start-fails", "does-not-come-up", "keeps-restarting"])
def test_an_exporter_that_does_not_come_up_gets_its_old_unit_back(sb, how):
    world.node_exporter(sb)
    packaged = sb.read(UNIT)
    if how == "start-fails":
        sb.fail_systemctl("start", "node-exporter.service")
    elif how == "does-not-come-up":
        sb.set_state("node-exporter.service", "failed")
    else:
        sb.set_state("node-exporter.service", "activating", "auto-restart", restarts=3)
    r = sb.run("-c", "n")
    assert r.returncode == 21, r.stdout + r.stderr
    assert "node-exporter.service" in error_line(r)
    assert f"the previous unit was put back: {UNIT}" in r.plain
    assert sb.read(UNIT) == packaged
    # What the run made goes too.
    assert f"what the run made was removed: {COLLECTOR}, {SERVICE}, {TIMER}" in r.plain
    assert not sb.exists(SERVICE) and not sb.exists(TIMER) and not sb.exists(COLLECTOR)
    # Everything the run did to the units is taken back too: the timer it enabled and started is
    # stopped and disabled while its files are there, the exporter it started is stopped again.
    assert sb.systemctl_actions() == [
        "daemon-reload", f"enable {INSTANCE}", f"start {INSTANCE}", "start node-exporter.service",
        f"stop {INSTANCE}", f"disable {INSTANCE}", "daemon-reload", "stop node-exporter.service"]
    assert sb.unit_state(INSTANCE) == (False, False)
    assert sb.unit_state("node-exporter.service") == (False, False)


def test_a_timer_that_ran_before_keeps_running_when_the_exporter_fails(sb):
    world.node_exporter(sb)
    sb.set_unit(INSTANCE, enabled=True, active=True)
    sb.set_unit("node-exporter.service", enabled=True, active=True)
    sb.fail_systemctl("restart", "node-exporter.service")
    r = sb.run("-c", "n")
    assert r.returncode == 21, r.stdout + r.stderr
    # Restarted, not started: the timer ran before and runs on; nothing to take back.
    assert sb.systemctl_actions() == ["daemon-reload", f"restart {INSTANCE}", "restart node-exporter.service",
                                      "daemon-reload", "restart node-exporter.service"]
    assert sb.unit_state(INSTANCE) == (True, True)


def test_debian_unit_name_is_found_without_renaming(sb):
    unit = open("/lib/systemd/system/prometheus-node-exporter.service").read()
    sb.write("/lib/systemd/system/prometheus-node-exporter.service", unit)
    r = sb.run("-c", "n")
    assert r.returncode == 0, r.stdout + r.stderr
    text = sb.read("/lib/systemd/system/prometheus-node-exporter.service")
    # Debian's program, found by the unit's own name.
    assert key_lines(text, "ExecStart") == [start_line("/usr/bin/prometheus-node-exporter")]
    assert sb.systemctl_actions()[-1] == "start prometheus-node-exporter.service"


@pytest.mark.parametrize("before,after", [
    # A plain Debian host: the unit keeps naming Debian's environment file, which exists.
    ("EnvironmentFile=/etc/default/prometheus-node-exporter", "EnvironmentFile=/etc/default/prometheus-node-exporter"),
    # A unit an earlier run pointed at this distribution's file, which this host lacks.
    ("EnvironmentFile=/etc/default/node-exporter", "EnvironmentFile=-/etc/default/node-exporter"),
    ("EnvironmentFile=-/etc/default/prometheus-node-exporter", "EnvironmentFile=-/etc/default/prometheus-node-exporter"),
], ids=["debian", "earlier-run", "optional"])
def test_without_our_environment_file_the_unit_names_one_that_exists(sb, before, after):
    unit = debian_unit()
    world.node_exporter(sb)
    os.unlink(sb.path("/etc/default/node-exporter"))
    sb.write("/etc/default/prometheus-node-exporter", 'ARGS=""\n')
    sb.write(UNIT, unit.replace("EnvironmentFile=/etc/default/prometheus-node-exporter", before))
    r = sb.run("-c", "n")
    assert r.returncode == 0, r.stdout + r.stderr
    assert key_lines(sb.read(UNIT), "EnvironmentFile") == [after]


OVERRIDES = {
    "drop-in": ("/etc/systemd/system/node-exporter.service.d/override.conf",
                "[Service]\nExecStart=\nExecStart=/usr/bin/prometheus-node-exporter --web.listen-address=:9101\n"),
    "full-copy": ("/etc/systemd/system/node-exporter.service", None),
}


@pytest.mark.parametrize("mode", ["-c", "-u"])
@pytest.mark.parametrize("kind", list(OVERRIDES))
def test_a_unit_file_that_overrides_the_start_line_is_named_and_fails_the_run(sb, kind, mode):
    world.node_exporter(sb)
    packaged = sb.read(UNIT)
    path, text = OVERRIDES[kind]
    sb.write(path, text if text is not None else packaged)
    sb.set_unit("node-exporter.service", enabled=True, active=True)
    r = sb.run(mode, "n")
    assert r.returncode == 21, r.stdout + r.stderr
    assert error_line(r).startswith(
        f"node-exporter.service runs another start line than the one written: {path} [ ExecStart=")
    # The unit goes back, and the exporter runs as it did.
    assert sb.read(UNIT) == packaged
    assert sb.unit_state("node-exporter.service") == (True, True)


def test_a_drop_in_that_keeps_the_start_line_is_no_failure(sb):
    world.node_exporter(sb)
    sb.write("/etc/systemd/system/node-exporter.service.d/limits.conf", "[Service]\nLimitNOFILE=4096\n")
    r = sb.run("-c", "n")
    assert r.returncode == 0, r.stdout + r.stderr


# ---- repeated runs ----------------------------------------------------------------------------

def test_configure_twice_unconfigure_configure_again(sb):
    world.node_exporter(sb)
    packaged = debian_unit()
    exe = stub_path(sb)
    configured = {"EnvironmentFile": ["EnvironmentFile=/etc/default/node-exporter"],
                  "ExecStart": [start_line(exe)]}

    def lines():
        text = sb.read(UNIT)
        return {k: key_lines(text, k) for k in configured}

    assert sb.run("-c", "n").returncode == 0
    once = sb.read(UNIT)
    assert lines() == configured
    # A metric file dropped in meanwhile survives the second configure.
    sb.write(f"{COLLECTOR}/kept.prom", "kept 1\n")
    sb.path(COLLECTOR).chmod(0o700)
    # Old times: a file written again, even with the same bytes, would get a new one.
    old = 1_500_000_000
    for f in (UNIT, SERVICE, TIMER):
        os.utime(sb.path(f), (old, old))

    sb.clear_calls()
    assert sb.run("-c", "n").returncode == 0
    # Nothing changed: no reload of systemd, no restart of a running unit.
    assert sb.systemctl_actions() == []
    assert sb.read(UNIT) == once
    assert lines() == configured
    assert {f: sb.path(f).stat().st_mtime for f in (UNIT, SERVICE, TIMER)} == dict.fromkeys((UNIT, SERVICE, TIMER), old)
    assert sb.exists(f"{COLLECTOR}/kept.prom") and sb.path(COLLECTOR).stat().st_mode & 0o777 == 0o700

    assert sb.run("-u", "n").returncode == 0
    assert lines() == {"EnvironmentFile": ["EnvironmentFile=/etc/default/node-exporter"],
                       "ExecStart": [f"ExecStart={exe}"]}
    assert not sb.exists(COLLECTOR) and not sb.exists(SERVICE) and not sb.exists(TIMER)
    assert sb.read(UNIT) == once.replace(start_line(exe), f"ExecStart={exe}")

    sb.clear_calls()
    assert sb.run("-c", "n").returncode == 0
    assert lines() == configured
    assert sb.read(SERVICE) == SERVICE_TEXT and sb.read(TIMER) == TIMER_TEXT
    assert sb.path(COLLECTOR).is_dir()
    assert sb.read(UNIT) == once == packaged.replace(
        "EnvironmentFile=/etc/default/prometheus-node-exporter", "EnvironmentFile=/etc/default/node-exporter"
    ).replace("ExecStart=/usr/bin/prometheus-node-exporter $ARGS", start_line(exe))
    assert sb.systemctl_actions() == ["daemon-reload", f"enable {INSTANCE}", f"start {INSTANCE}",
                                      "restart node-exporter.service"]


# ---- guarded failures -------------------------------------------------------------------------

def error_line(result):
    """The failure's own line: the first at level error (the lines after it give details)."""
    line = [ln for ln in result.plain.splitlines() if "[ ERROR ] - " in ln][0]
    return line.split("[ ERROR ] - ", 1)[1]


@pytest.mark.parametrize("mode", ["-c", "-u"])
def test_missing_unit_exits_21_after_collector_dir(sb, mode):
    world.node_exporter(sb)
    sb.path(UNIT).unlink()
    r = sb.run(mode, "n")
    assert r.returncode == 21
    assert error_line(r) == ("no unit installed: node-exporter.service, prometheus-node-exporter.service "
                             "[ /lib/systemd/system: not found ]")
    # Made first, and gone again with the exporter not there.
    assert not sb.exists(COLLECTOR)
    assert not sb.exists(SERVICE) and not sb.exists(TIMER) and not sb.exists(UNIT)
    assert sb.systemctl_calls() == []


WRITE_FAILURES = [
    # (mode, set-up inside the sandbox, file named in the message); what configure wrote before it
    # goes back, what it made goes
    ("-c", read_only("/lib/systemd/system"), UNIT),
    ("-c", read_only("/etc/systemd/system"), SERVICE),
    ("-c", f"mkdir {shlex.quote(TIMER)}", TIMER),
    ("-u", read_only("/lib/systemd/system"), UNIT),
]


@pytest.mark.parametrize("mode,before,failing", WRITE_FAILURES, ids=["unit", "service", "timer", "unconfigure-unit"])
def test_unwritable_files_exit_9(sb, mode, before, failing):
    world.node_exporter(sb)
    packaged = sb.read(UNIT)
    r = tavi(sb, mode, "n", before=before)
    assert r.returncode == 9, r.stdout + r.stderr
    assert error_line(r).startswith(f"making file: {failing} [ ")
    assert sb.read(UNIT) == packaged
    assert written(sb, SERVICE) is None
    assert sb.exists(COLLECTOR) == (mode == "-u")  # unconfigure removes it at its end only
    assert sb.systemctl_calls() == []


COLLECTOR_FAILURES = {
    "dangling-link": f"ln -s /var/lib/nowhere/node_exporter {COLLECTOR}",
    "read-only-var-lib": read_only("/var/lib"),
}


@pytest.mark.parametrize("mode", ["-c", "-u"])
@pytest.mark.parametrize("before", COLLECTOR_FAILURES.values(), ids=COLLECTOR_FAILURES.keys())
def test_collector_dir_failure_exits_10(sb, before, mode):
    world.node_exporter(sb)
    packaged = sb.read(UNIT)
    r = tavi(sb, mode, "n", before=before)
    assert r.returncode == 10, r.stdout + r.stderr
    assert error_line(r).startswith(f"make dir: {COLLECTOR} [ mkdir {COLLECTOR}: ")
    assert sb.read(UNIT) == packaged and not sb.exists(SERVICE)
    assert sb.systemctl_calls() == []


def test_failure_messages_come_from_the_catalogue(sb):
    # The catalogue domain is the program's file name as invoked.
    world.write_po(sb, sb.program_path().name, {
        "make dir: %s": "не создан каталог сборщика %s",
        "make dir: /var/lib/node_exporter": "WRONG: an id with the path glued in is never asked",
        "read %s file": "не прочитан файл %s",
        "making file": "не записан файл",
        "found": "найден",
    })
    world.node_exporter(sb)
    r = tavi(sb, "-c", "n", before=COLLECTOR_FAILURES["dangling-link"], lang="ru_RU.UTF-8")
    assert r.returncode == 10 and error_line(r).startswith(f"не создан каталог сборщика {COLLECTOR} [ ")

    sb.path(COLLECTOR).unlink()
    sb.path(UNIT).rename(sb.path("/lib/systemd/system/elsewhere.service"))
    sb.mkdir(UNIT)  # there, but no file to read
    r = sb.run("-c", "n", lang="ru_RU.UTF-8")
    assert r.returncode == 6 and error_line(r).startswith("не прочитан файл node-exporter.service [ ")

    sb.path(UNIT).rmdir()
    sb.path("/lib/systemd/system/elsewhere.service").rename(sb.path(UNIT))
    r = tavi(sb, "-ll", "debug", "-c", "n", before=read_only("/etc/systemd/system"), lang="ru_RU.UTF-8")
    assert r.returncode == 9 and error_line(r).startswith(f"не записан файл: {SERVICE} [ ")
    assert f"найден node-exporter: {stub_path(sb)}" in r.plain
