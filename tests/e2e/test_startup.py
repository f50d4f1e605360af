"""Start-up, options, gates, banner, catalogue search and the error check, end to end."""
import os
import subprocess

import pytest

import world
from sandbox import source_dir, strip_ansi
from world import DEFAULT_PROMETHEUS_YML

BANNER_TAIL = "Программа предназначена для дополнительного конфигурирования подсистемы мониторинга Tavi"


def entered(result):
    """Section labels in the order their entry lines were logged."""
    out = []
    for line in result.plain.splitlines():
        if "entering to section: " in line and line.split("entering to section: ")[1] in (
                "NODE-EXPORTER", "PROMETHEUS", "GRAFANA"):
            out.append(line.split("entering to section: ")[1])
    return out


def modes(sb, result):
    """Which sections ran, and in which mode, judged by what each left behind."""
    calls = sb.systemctl_calls()
    got = {}
    # Each section ends by bringing its server up, which asks first whether it runs.
    if "is-active node-exporter.service" in calls:
        got["NODE-EXPORTER"] = "c" if sb.exists("/etc/systemd/system/getmetrics.service") else "u"
    if "is-active prometheus" in calls:
        # Configure writes the tool's alert rules; unconfigure leaves none.
        got["PROMETHEUS"] = "c" if sb.exists("/etc/prometheus/tavi-monitoring.rules.yml") else "u"
    if ": GF unpack assets" in result.plain:
        got["GRAFANA"] = "c"
    elif ": GF systemd off" in result.plain:
        got["GRAFANA"] = "u"
    return got


GATES = [
    (["-c", "n"], {"NODE-EXPORTER": "c"}),
    (["-c", "p"], {"PROMETHEUS": "c"}),
    (["-c", "g"], {"GRAFANA": "c"}),
    # A section's name selects that section alone, as do lists of names.
    (["-c", "node-exporter"], {"NODE-EXPORTER": "c"}),
    (["-c", "grafana"], {"GRAFANA": "c"}),
    (["-c", "prometheus"], {"PROMETHEUS": "c"}),
    (["-u", "Node-Exporter"], {"NODE-EXPORTER": "u"}),
    (["-c", "node-exporter,grafana"], {"NODE-EXPORTER": "c", "GRAFANA": "c"}),
    (["-c", "grafana", "-u", "prometheus"], {"PROMETHEUS": "u", "GRAFANA": "c"}),
    (["-c", "N"], {"NODE-EXPORTER": "c"}),
    (["--c=GP"], {"PROMETHEUS": "c", "GRAFANA": "c"}),
    (["-c", "n", "-u", "n"], {"NODE-EXPORTER": "c"}),
    (["-u", "g"], {"GRAFANA": "u"}),
    (["-c", "n", "-u", "p"], {"NODE-EXPORTER": "c", "PROMETHEUS": "u"}),
    (["-c", "p", "-u", "p"], {"PROMETHEUS": "c"}),
    (["-c", "npg", "-u", "npg"], {"NODE-EXPORTER": "c", "PROMETHEUS": "c", "GRAFANA": "c"}),
    (["-c", ""], {}),
]


@pytest.mark.parametrize("args,expected", GATES, ids=[" ".join(a) for a, _ in GATES])
def test_gates_select_sections_and_modes(sb, args, expected):
    world.everything(sb)
    r = sb.run("-ll", "trace", "-n", "127.0.0.1/32", *args)
    assert r.returncode == 0, r.stdout + r.stderr
    order = [s for s in ("NODE-EXPORTER", "PROMETHEUS", "GRAFANA") if s in expected]
    assert entered(r) == order
    assert modes(sb, r) == expected


def test_no_options_does_nothing(sb):
    world.everything(sb)
    r = sb.run()
    assert (r.returncode, r.stdout, sb.systemctl_calls()) == (0, "", [])


@pytest.mark.parametrize("args", [["-version", "-c", "npg"], ["--version=true", "-u", "n"], ["-c", "n", "-version"]])
def test_version_beats_everything(sb, args):
    world.everything(sb)
    r = sb.run(*args)
    assert r.returncode == 0
    assert r.stdout == f"tavi-monitoring, версия 2.0.3\n" + r.stdout.split("\n")[1] + "\n" + BANNER_TAIL + "\n"
    assert "Tavi Linux" in r.stdout.split("\n")[1]
    assert sb.systemctl_calls() == [] and not sb.exists("/etc/systemd/system/getmetrics.service")


@pytest.mark.parametrize("program,first", [
    ("MonConf.bin", "monconf, версия 2.0.3"),
    ("run.sh.old.sh", "run.old.sh, версия 2.0.3"),
    ("TAVI", "tavi, версия 2.0.3"),
])
def test_banner_program_name(sb, program, first):
    r = sb.run("-version", program=program)
    assert r.stdout.split("\n")[0] == first


def test_help_prints_sorted_usage_and_exits_0(sb):
    r = sb.run("-h")
    assert r.returncode == 0 and r.stdout == ""
    names = [ln.split()[0] for ln in r.stderr.splitlines() if ln.startswith("  -")]
    assert names == ["-c", "-datasource", "-diff", "-f", "-ll", "-lock-wait", "-n", "-notify", "-notify-heartbeat",
                     "-notify-test", "-o", "-p", "-remote-write", "-remote-write-password-file", "-remote-write-user",
                     "-settle", "-shard", "-smtp", "-smtp-from", "-smtp-password-file", "-status", "-telegram-api",
                     "-telegram-token-file", "-u", "-version", "-wait"]
    assert "how long a started unit may take to come up (default 10s), or -notify-test waits for the verdicts " \
           "(default 60s)" in r.stderr
    assert "  -diff\n    \tshow what -c/-u would change; change nothing\n" in r.stderr
    assert 'run with log level (default "info")' in r.stderr
    assert 'set the port to search for nodes (default "9100")' in r.stderr


@pytest.mark.parametrize("args", [["-z"], ["-vers"], ["-c"], ["-version=maybe"], ["---c", "n"],
                                  ["-c", "n", "stop", "-c", "p"], ["-c", "p", "-n", "127.0.0.1/32", "scan-now", "-p", "9999"],
                                  ["--", "-c", "n"]])
def test_bad_command_line_exits_2_with_usage(sb, args):
    world.everything(sb)
    r = sb.run(*args)
    assert r.returncode == 2
    assert "Usage of" in r.stderr and "-version" in r.stderr
    assert sb.systemctl_calls() == []
    if "stop" in args or "scan-now" in args or "--" in args:
        assert "unexpected argument: " in r.stderr


SECTIONS_TAKEN = ("a section name (node-exporter, prometheus, grafana), a comma-separated list of them, "
                  "or section letters such as npg")

# Values the command line takes but an option does not: one logged error line naming the option,
# the value and what the option takes; exit 2, and nothing runs. A near-miss of a section's name
# is no selection by its letters: "node_exporter" would also reset Prometheus's configuration.
REFUSED = [
    (["-ll", "verbose", "-c", "n"],
     'not a log level: -ll [ "verbose" (one of: error, warn, info, debug, debugext, trace, skip) ]'),
    (["-ll", "notset", "-c", "n"],
     'not a log level: -ll [ "notset" (one of: error, warn, info, debug, debugext, trace, skip) ]'),
    (["-wait", "soon", "-c", "n"], 'not a length of time: -wait [ "soon" (such as 10s or 500ms) ]'),
    (["-settle=-1s", "-c", "n"], 'not a length of time: -settle [ "-1s" (such as 10s or 500ms) ]'),
    (["-lock-wait", "a while", "-c", "n"], 'not a length of time: -lock-wait [ "a while" (such as 10s or 500ms) ]'),
] + [([option, value], f'not a section selection: {option} [ "{value}" ({SECTIONS_TAKEN}) ]')
     for option, value in [("-u", "node_exporter"), ("-u", "prometheus-node-exporter"),
                           ("-u", "node-exporter.service"), ("-u", "grafana-server"), ("-c", "node-exporter,gra"),
                           ("-c", "node"), ("-c", "x"), ("-u", "1")]]


@pytest.mark.parametrize("args,message", REFUSED, ids=[" ".join(a) for a, _ in REFUSED])
def test_a_value_an_option_does_not_take_changes_nothing(sb, args, message):
    world.everything(sb)
    config = sb.read("/etc/prometheus/prometheus.yml")
    r = sb.run(*args)
    assert r.returncode == 2, r.stdout + r.stderr
    assert [ln.split("[ ERROR ] - ", 1)[1] for ln in r.plain.splitlines()] == [message]
    assert r.stderr == ""
    assert sb.read("/etc/prometheus/prometheus.yml") == config
    assert sb.systemctl_calls() == [] and not sb.exists("/var/lib/node_exporter")


def test_russian_usage_and_complaints(sb):
    # The program's own catalogue, as it ships.
    sb.write("/usr/share/locale/ru/LC_MESSAGES/tavi-monitoring.po", (source_dir() / "po" / "ru.po").read_text())
    usage = sb.run("-h", lang="ru_RU.UTF-8")
    assert usage.returncode == 0
    assert usage.stderr.startswith("Использование ")
    assert '-p строка\n    \tпорт для поиска узлов (по умолчанию "9100")\n' in usage.stderr
    assert "default" not in usage.stderr and "Usage" not in usage.stderr
    stray = sb.run("-c", "n", "stop", lang="ru_RU.UTF-8")
    assert stray.returncode == 2
    assert stray.stderr.startswith('лишний аргумент: "stop"\nИспользование ')
    level = sb.run("-ll", "verbose", "-c", "n", lang="ru_RU.UTF-8")
    assert level.returncode == 2
    assert [ln.split(" ] - ", 1)[1] for ln in level.plain.splitlines()] == [
        'не уровень журнала: -ll [ "verbose" (одно из: error, warn, info, debug, debugext, trace, skip) ]']


def test_default_network_comes_from_host_address(sb):
    # The sandbox's network namespace holds only loopback: the default stays empty.
    r = sb.run("-h")
    assert '-n string\n    \tset the network to search for nodes (default: this host' in r.stderr
    assert '(default "' not in r.stderr.split("-n string")[1].split("-o string")[0]


def test_default_network_in_a_namespace_with_an_address(sb):
    ns = f"tavi-e2e-startup-{os.getpid()}"
    subprocess.run(["ip", "netns", "add", ns], check=True)
    try:
        subprocess.run(["ip", "-n", ns, "link", "add", "d0", "type", "bridge"], check=True)
        subprocess.run(["ip", "-n", ns, "addr", "add", "10.77.3.9/24", "dev", "d0"], check=True)
        r = sb.run("-h", netns=ns)
        assert '(default "10.77.3.0/24")' in r.stderr
    finally:
        subprocess.run(["ip", "netns", "del", ns])


# ---- message catalogue -------------------------------------------------------------------

DOMAIN = "tavi-monitoring"


def place(sb, where, text, mo=False):
    """A catalogue translating "entering to section" at a place below /usr/share/locale."""
    p = world.write_po(sb, DOMAIN, {"entering to section": text}, lang_dir=where)
    if mo:
        mo_path = p.with_suffix(".mo")
        subprocess.run(["msgfmt", "-o", str(mo_path), str(p)], check=True)
        p.unlink()


CATALOGUES = [
    ("ru_RU.UTF-8", [("ru_RU/LC_MESSAGES", "A", False), ("ru/LC_MESSAGES", "B", False)], "A"),
    ("ru_RU.UTF-8", [("ru/LC_MESSAGES", "B", False), ("ru_RU", "C", False), ("ru", "D", False)], "B"),
    ("ru_RU.UTF-8", [("ru_RU", "C", False), ("ru", "D", False)], "C"),
    ("ru_RU@latin", [("ru", "D", False)], "D"),
    ("ru_RU.UTF-8", [("ru_RU/LC_MESSAGES", "MO", True), ("ru", "PO", False)], "PO"),
    ("ru_RU.UTF-8", [("ru_RU/LC_MESSAGES", "MO", True)], "MO"),
    ("de_DE:ru_RU", [("ru_RU/LC_MESSAGES", "A", False)], "A"),
    (None, [("en_US/LC_MESSAGES", "E", False)], "E"),
    ("", [("en_US/LC_MESSAGES", "E", False)], "entering to section"),
]


@pytest.mark.parametrize("lang,files,expected", CATALOGUES)
def test_catalogue_search_order(sb, lang, files, expected):
    for where, text, mo in files:
        place(sb, where, text, mo)
    r = sb.run("-ll", "trace", "-c", "n", lang=lang)
    assert r.returncode == 21  # no node exporter unit in this sandbox
    assert f"{expected}: NODE-EXPORTER" in r.plain


def test_level_names_translated_and_upper_cased(sb):
    world.write_po(sb, DOMAIN, {"error": "ошибка", "trace": "трасса"})
    r = sb.run("-ll", "trace", "-c", "n", lang="ru_RU.UTF-8")
    assert "\x1b[34m\x1b[1mТРАССА\x1b[0m ] - " in r.stdout
    assert "\x1b[31m\x1b[1mОШИБКА\x1b[0m ] - " in r.stdout


# ---- the error check -----------------------------------------------------------------------

BROKEN_SHELL = "/tmp/broken-shell"

SCAN_FAILURES = {
    # an nmap that fails
    "nmap-fails": (f"mkdir {BROKEN_SHELL} && printf '#!/bin/sh\\nexit 3\\n' >{BROKEN_SHELL}/nmap && "
                   f"chmod 755 {BROKEN_SHELL}/nmap && PATH={BROKEN_SHELL}:$PATH ", "exit status 3 ]"),
    # an nmap first on PATH whose interpreter does not exist: the program cannot be started
    "no-interpreter": (f"mkdir {BROKEN_SHELL} && printf '#!/nonexistent/sh\\n' >{BROKEN_SHELL}/nmap && "
                       f"chmod 755 {BROKEN_SHELL}/nmap && PATH={BROKEN_SHELL}:$PATH ",
                       f"start {BROKEN_SHELL}/nmap: No such file or directory ]"),
}


@pytest.mark.parametrize("before,error", SCAN_FAILURES.values(), ids=SCAN_FAILURES.keys())
def test_failed_step_shows_error_and_still_removes_the_temporaries(sb, before, error):
    world.prometheus(sb)
    r = sb.shell(before + sb.command("-c", "p", "-n", "127.0.0.1/32"))
    assert r.returncode == 21, r.stdout + r.stderr
    [line] = [ln for ln in r.plain.splitlines() if "[ ERROR ] - " in ln]
    assert line.split("[ ERROR ] - ", 1)[1].startswith("exec nmap [ " + error)
    # The error returns to the entry, which removes the scan output file before exiting.
    assert [p.name for p in sb.path("/tmp").iterdir() if p.name != "broken-shell"] == []
    assert sb.systemctl_calls() == []


def test_normal_end_runs_cleanups(sb):
    world.prometheus(sb)
    r = sb.run("-c", "p", "-n", "127.0.0.1/32")
    assert r.returncode == 0, r.stdout + r.stderr
    assert not list(sb.path("/tmp").glob("tmp.*"))


def test_threshold_hides_lower_levels(sb):
    # Level names are matched ignoring case: ERROR is error, and error lines still show.
    r = sb.run("-ll", "ERROR", "-c", "n")
    assert r.returncode == 21
    assert [ln.split(" - ", 1)[0][9:] for ln in r.plain.splitlines()] == ["[ ERROR ]"]
    r = sb.run("-c", "n")
    assert "entering to section" not in r.plain and "[ ERROR ] - " in strip_ansi(r.stdout)


# ---- scan settings -------------------------------------------------------------------------

@pytest.mark.parametrize("args,lines,message", [
    ([], "# offices\n\n127.0.0.1/32\n-oN=/etc/prometheus/prometheus.yml\n",
     'not a scan target: /etc/tavi/targets:4 [ "-oN=/etc/prometheus/prometheus.yml" ]'),
    (["-n", "-iL /etc/shadow"], None, 'not a scan target: -n [ "-iL /etc/shadow" ]'),
    (["-n", "127.0.0.1/32", "-p", "9100,22"], None, 'not a port from 1 to 65535: -p [ "9100,22" ]'),
])
def test_scan_settings_that_are_no_targets_end_the_run_before_any_section(sb, args, lines, message):
    world.everything(sb)
    if lines is not None:
        sb.write("/etc/default/tavi-targets", lines)
        args = ["-f", "/etc/default/tavi-targets"]
        message = message.replace("/etc/tavi/targets", "/etc/default/tavi-targets")
    config = sb.read("/etc/prometheus/prometheus.yml")
    r = sb.run("-c", "npg", *args)
    assert r.returncode == 2, r.stdout + r.stderr
    assert [ln.split("[ ERROR ] - ", 1)[1] for ln in r.plain.splitlines()] == [message]
    assert sb.read("/etc/prometheus/prometheus.yml") == config
    assert sb.systemctl_calls() == [] and not sb.exists("/etc/systemd/system/getmetrics.service")


@pytest.mark.parametrize("piped", [False, True], ids=["file", "pipe"])
def test_comment_lines_of_the_targets_file_are_not_scanned(sb, piped):
    # The file is read once, so a pipe serves as well (-f /dev/stdin, -f <(...)).
    world.prometheus(sb)
    targets = "# the lab\n  # 10.9.9.0/24\n\n127.0.0.1/32\n"
    sb.write("/etc/default/tavi-targets", targets)
    sb.stub("nmap", '#!/bin/bash\necho "$*" >>/tmp/nmap-calls\nexit 0\n')
    run = (f"cat /etc/default/tavi-targets | {sb.command('-c', 'p', '-f', '/dev/stdin')}" if piped
           else sb.command("-c", "p", "-f", "/etc/default/tavi-targets"))
    r = sb.shell(run + "; cat /tmp/nmap-calls")
    assert r.returncode == 0, r.stdout + r.stderr
    scans = [ln for ln in r.stdout.splitlines() if ln.startswith("--open")]
    assert len(scans) == 1 and " 127.0.0.1/32 -p 9100" in scans[0]


# ---- signals -------------------------------------------------------------------------------

def test_a_closed_output_pipe_does_not_end_the_run(sb):
    world.everything(sb)
    r = sb.shell(sb.command("-ll", "trace", "-c", "ng") + " | head -1; echo \"status ${PIPESTATUS[0]}\"")
    assert r.stdout.splitlines()[-1] == "status 0", r.stdout + r.stderr
    # The run went on to its end: the last step of the last section ran.
    assert sb.systemctl_actions()[-1] == "start grafana.service"


def test_a_file_size_limit_is_a_reported_failure_that_leaves_no_temporary(sb):
    world.grafana(sb, bundles={"app.0123abcd.js": world.BUNDLE + " " * 3_000_000})
    r = sb.shell("ulimit -f 2048 && " + sb.command("-c", "g"))
    assert r.returncode == 9, r.stdout + r.stderr
    [line] = [ln for ln in r.plain.splitlines() if "[ ERROR ] - " in ln]
    assert "/usr/share/grafana/public/build/app.0123abcd.js" in line and "File too large" in line
    assert sorted(p.name for p in sb.path("/usr/share/grafana/public/build").iterdir()) == ["app.0123abcd.js"]
