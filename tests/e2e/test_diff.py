"""-diff end to end: each report is checked against what the real run of the same command then
does on the same host, laid out from the real packaged files, with a real node exporter on
loopback for the scan to find."""
import codecs
import hashlib
import os
import re
import secrets
import shutil
import stat
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path

import pytest

import world
from sandbox import strip_ansi

UNIT = "/lib/systemd/system/node-exporter.service"
SERVICE = "/etc/systemd/system/getmetrics.service"
TIMER = "/etc/systemd/system/timer@.timer"
COLLECTOR = "/var/lib/node_exporter"
CONF = "/etc/prometheus/prometheus.yml"
RULES = "/etc/prometheus/tavi-monitoring.rules.yml"
TARGETS = "/etc/prometheus/tavi-monitoring.targets.yml"
STAGING = "/etc/prometheus/.tavi-monitoring"
PROV = "/etc/grafana/provisioning"
DASH = "/var/lib/grafana/dashboards"
DETAILED = f"{DASH}/DetailedNodesMetrics.json"
WEB = "/usr/share/grafana/public"
BUILD = f"{WEB}/build"
SCAN = ("-n", "127.0.0.2/32")
QUERIES = ("is-enabled", "is-active", "show")
NXDOMAIN_DNS = Path(__file__).resolve().parent / "nxdomain_dns.py"

# Bundles: one branded on one long line (shown as a summary), a short branded one (shown as a
# diff) and a long one with nothing to brand (neither written nor shown).
FILLER = "".join(f"n.p{i}=function(e){{return e+{i}}};" for i in range(300))
APP = f"{BUILD}/app.0123abcd.js"
RUNTIME = f"{BUILD}/runtime.77e1f0d3.js"
VENDOR = f"{BUILD}/vendor.5e6f7a8b.js"
BUNDLES = {
    "app.0123abcd.js": world.BUNDLE + FILLER,
    "runtime.77e1f0d3.js": 'a.AppTitle="Grafana";\n',
    "vendor.5e6f7a8b.js": FILLER + 'title:"Grafana"',
}
IMAGES = ["fav32.png", "apple-touch-icon.png", "grafana_icon.svg", "g8_login_dark.svg", "g8_login_light.svg",
          "getting_started_bg_dark.svg", "getting_started_bg_light.svg"]
APP_EDITS = ("matched AppTitle, matched Welcome, matched footer0, matched footer1, matched footer2, "
             "matched footer3")
FAVICON = f"{WEB}/img/fav32.png"
OLD_FAVICON = b"\x89PNG\r\n\x1a\nold favicon"

pytestmark = pytest.mark.skipif(
    not all(shutil.which(t) for t in ("nmap", "curl", "jq", "patch", "prometheus-node-exporter")),
    reason="needs nmap, curl, jq, patch and prometheus-node-exporter (scripts/setup.sh installs them)")


# ---- the host ------------------------------------------------------------------------------

@pytest.fixture(scope="module")
def loopback():
    """A network namespace of the test's own with only loopback, where a real node exporter
    listens on 127.0.0.2:9100: the only address any run here scans."""
    if os.geteuid() != 0:
        pytest.skip("end-to-end suites need root for their private namespaces")
    ns = f"tavi-{secrets.token_hex(3)}-diff"
    subprocess.run(["ip", "netns", "add", ns], check=True)
    exporter = dns = None
    try:
        subprocess.run(["ip", "-n", ns, "link", "set", "lo", "up"], check=True)
        # nmap looks up the name of 127.0.0.2, which /etc/hosts does not hold: answer at once.
        dns = subprocess.Popen(["ip", "netns", "exec", ns, "/usr/bin/python3", str(NXDOMAIN_DNS), "127.0.0.1"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        assert dns.stdout.readline().strip() == "ready", "the name server did not start"
        exporter = subprocess.Popen(
            ["ip", "netns", "exec", ns, "/usr/bin/prometheus-node-exporter", "--web.listen-address=127.0.0.2:9100",
             "--collector.disable-defaults", "--collector.loadavg"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while subprocess.run(["ip", "netns", "exec", ns, "bash", "-c", "exec 3<>/dev/tcp/127.0.0.2/9100"],
                             capture_output=True).returncode != 0:
            assert time.monotonic() < deadline, "the node exporter did not start listening"
            time.sleep(0.05)
        yield ns
    finally:
        for p in (exporter, dns):
            if p:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        subprocess.run(["ip", "netns", "del", ns])


@pytest.fixture
def host(sb, loopback):
    """Node exporter, Prometheus and Grafana installed as packaged; an icon from elsewhere is
    already where the branding puts the favicon."""
    world.node_exporter(sb)
    world.prometheus(sb)
    world.grafana(sb, bundles=BUNDLES)
    sb.write(FAVICON, OLD_FAVICON)
    return sb


def run(sb, ns, *args):
    return sb.run("-ll", "trace", *args, netns=ns)


# ---- what the host holds -----------------------------------------------------------------------

def kind_of(st):
    if stat.S_ISREG(st.st_mode):
        return "file"
    if stat.S_ISDIR(st.st_mode):
        return "dir"
    if stat.S_ISLNK(st.st_mode):
        return "link"
    # An overlay marks a removed file of the host's with a device 0, 0.
    return "gone" if stat.S_ISCHR(st.st_mode) and st.st_rdev == 0 else "other"


# The lock every run holds, naming its process: the run's own, no change of the host.
RUN_LOCK = "/run/tavi-monitoring.lock"


def snapshot(sb):
    """Every entry where the program's writes land (/tmp aside), by its path as the program sees
    it: kind, content, permissions, owner and modification time (of files: a directory's time
    moves when a temporary file is made and removed in it, as the configuration check does
    beside its file). Only the sandbox's own layers are read: the host's files below the
    overlays change by themselves (a database in /var/lib)."""
    out = {}
    for sys_root, top, _ in sb.writable_roots():
        entries = [(sys_root, top)]
        for d, dirs, files in os.walk(top):
            entries += [(f"{sys_root}/{os.path.relpath(os.path.join(d, n), top)}", os.path.join(d, n))
                        for n in dirs + files]
        for key, path in entries:
            if key == RUN_LOCK:
                continue
            st = os.lstat(path)
            kind = kind_of(st)
            content = (hashlib.sha256(open(path, "rb").read()).hexdigest() if kind == "file"
                       else os.readlink(path) if kind == "link" else None)
            mtime = None if kind == "dir" else st.st_mtime_ns
            out[key] = (kind, content, stat.S_IMODE(st.st_mode), st.st_uid, st.st_gid, mtime)
    return out


def place(sb, sys_path):
    """The sandbox layer that sys_path lies in: its host-side path there, and whether the
    host's own file shows through when the layer has none."""
    for sys_root, top, over_host in reversed(sb.writable_roots()):
        if sys_path == sys_root or sys_path.startswith(sys_root + "/"):
            return top / os.path.relpath(sys_path, sys_root), over_host
    raise AssertionError(f"{sys_path} lies outside the sandbox")


def state(snap, sb, sys_path):
    """(kind, content) at sys_path in a snapshot, or None for nothing there."""
    if sys_path in snap:
        kind, content = snap[sys_path][:2]
        return None if kind == "gone" else (kind, content)
    _, over_host = place(sb, sys_path)
    if over_host and os.path.lexists(sys_path):
        st = os.lstat(sys_path)
        return (kind_of(st), hashlib.sha256(open(sys_path, "rb").read()).hexdigest() if stat.S_ISREG(st.st_mode)
                else None)
    return None


def read(sb, sys_path):
    """The file's bytes as the program sees them now, or None for no file."""
    mine, over_host = place(sb, sys_path)
    if not os.path.lexists(mine):
        mine = sys_path if over_host and os.path.lexists(sys_path) else None
    return open(mine, "rb").read() if mine and os.path.isfile(mine) else None


# ---- the report --------------------------------------------------------------------------------

# The report's one-path lines: the prefix, and the list of Section that takes the rest. The
# first prefix that fits wins ("would remove directory " before "would remove ").
LISTED = [
    ("would create directory ", "made"),
    ("would remove directory ", "unmade"),
    ("would back up ", "backups"),
    ("would cache ", "cached"),
    ("would keep Grafana's original of ", "kept"),
    ("would give back Grafana's original of ", "given"),
    ("would drop Grafana's original of ", "dropped"),
    ("would run: ", "actions"),
    ("would remove ", "removed"),
]


@dataclass
class Section:
    name: str
    mode: str
    diffs: dict = field(default_factory=dict)      # path -> the diff -u text
    summaries: dict = field(default_factory=dict)  # path -> (bytes before, bytes after, edits)
    made: list = field(default_factory=list)       # would create directory
    unmade: list = field(default_factory=list)     # would remove directory
    removed: list = field(default_factory=list)    # would remove (neither file nor directory)
    backups: list = field(default_factory=list)    # would back up
    cached: list = field(default_factory=list)     # would cache (the file, its content not shown)
    kept: list = field(default_factory=list)       # would keep Grafana's original of
    given: list = field(default_factory=list)      # would give back Grafana's original of
    dropped: list = field(default_factory=list)    # would drop Grafana's original of
    actions: list = field(default_factory=list)    # would run
    nothing: bool = False                          # no changes

    @property
    def files(self):
        return [*self.diffs, *self.summaries, *self.removed, *self.cached]


HEADER = re.compile(r"== (node-exporter|prometheus|grafana): (configure|unconfigure) ==")
HUNK = re.compile(r"@@ -\d+(?:,(\d+))? \+\d+(?:,(\d+))? @@")
SUMMARY = re.compile(r"(/.*?) would (?:change \((\d+) -> (\d+) bytes\)|be created \((\d+) bytes\)"
                     r"|be removed \((\d+) bytes\))(?:: (.+))?")
LOG_LINE = re.compile(r"\d\d:\d\d:\d\d \[ [A-Z]+ \] - ")
BACKUPS = "/var/backups/tavi-monitoring"
BACKUP = re.compile(re.escape(BACKUPS) + r"(/.*)\.\d{8}T\d{6}Z(?:\.\d+)?")


def parse_report(text):
    """The report's sections; every line must be a report line."""
    assert text == "" or text.endswith("\n")
    lines = text.split("\n")[:-1]
    sections, i = [], 0

    def take():
        nonlocal i
        assert i < len(lines), "the report ends inside a diff"
        i += 1
        return lines[i - 1]

    while i < len(lines):
        line = take()
        if m := HEADER.fullmatch(line):
            sections.append(Section(*m.groups()))
            continue
        assert sections, f"a line before the first header: {line!r}"
        s = sections[-1]
        if line.startswith("--- "):
            plus = take()
            old, new = unquote(line[4:]), unquote(plus[4:])
            assert plus.startswith("+++ ") and (old, new) != ("/dev/null", "/dev/null")
            path = (new if new != "/dev/null" else old)[1:]
            assert old in ("/dev/null", "a" + path) and new in ("/dev/null", "b" + path), (old, new)
            body = [line, plus]
            while i < len(lines) and (m := HUNK.fullmatch(lines[i])):
                body.append(take())
                old_left, new_left = (1 if n is None else int(n) for n in m.groups())
                while old_left or new_left:
                    body.append(take())
                    kind = body[-1][:1]
                    assert kind in (" ", "-", "+", "\\"), f"not a hunk line: {body[-1]!r}"
                    old_left -= kind in " -"
                    new_left -= kind in " +"
                    assert old_left >= 0 and new_left >= 0
                while i < len(lines) and lines[i].startswith("\\ "):
                    body.append(take())
            assert len(body) > 2 and path not in s.diffs
            s.diffs[path] = "\n".join(body) + "\n"
        elif listed := next(((f, line.removeprefix(p)) for p, f in LISTED if line.startswith(p)), None):
            getattr(s, listed[0]).append(listed[1])
        elif line == "no changes":
            s.nothing = True
        elif m := SUMMARY.fullmatch(line):
            path, old, new, created, removed, edits = m.groups()
            sizes = (int(old), int(new)) if old else (None, int(created)) if created else (int(removed), None)
            s.summaries[path] = (*sizes, edits)
        else:
            raise AssertionError(f"not a report line: {line!r}")
    for s in sections:
        assert s.nothing == (not (s.files or s.made or s.unmade or s.actions or s.kept or s.given or s.dropped)), s
    return sections


def unquote(name):
    """A diff header name; one in C quotes (as GNU diff writes a name with blanks) decoded."""
    if len(name) > 1 and name[0] == name[-1] == '"':
        return codecs.escape_decode(name[1:-1].encode())[0].decode()
    return name


def log_lines(text):
    """Log lines, with the times and the run's temporary names taken out. A real run's lines
    naming the backups it made are left out too: -diff makes none."""
    out = []
    for line in strip_ansi(text).splitlines():
        if LOG_LINE.match(line) and not line[9:].startswith(f"[ INFO ] - backup: {BACKUPS}/"):
            out.append(re.sub(r"/tmp/(tmp|assets|tavi-diff)\.\w+", r"/tmp/\1.X", line[9:]))
    return out


def backed_up(before, after):
    """The paths of which the real run made a backup, from the backups' names."""
    return {m.group(1) for p in after.keys() - before.keys() if (m := BACKUP.fullmatch(p))}


# ---- the check ---------------------------------------------------------------------------------

def file_change(was, now):
    return was != now and "file" in (was and was[0], now and now[0])


def diff_then_real(sb, ns, *args):
    """Runs -diff ARGS and checks that it changed nothing, then runs ARGS for real on the same
    host and checks the report against what that run did. Returns the report and both results."""
    sb.shell("true", netns=ns)  # the first entry makes the sandbox's mount points
    before = snapshot(sb)
    sb.clear_calls()
    d = run(sb, ns, "-diff", *args)

    # Nothing changed but the run's temporaries, which went too; systemctl was only asked.
    assert snapshot(sb) == before
    assert [c for c in sb.systemctl_calls() if c.split()[0] not in QUERIES] == []
    assert list(sb.path("/tmp").iterdir()) == []
    # Standard output holds the report alone (parse_report takes no other line), standard
    # error the log.
    report = parse_report(d.stdout)
    assert log_lines(d.stderr) and not any(HEADER.fullmatch(ln) for ln in d.stderr.splitlines())
    paths = [p for s in report for p in s.files]
    assert len(paths) == len(set(paths))
    old = {p: read(sb, p) for p in paths}
    tree = patched_copy(sb, report, old)

    sb.clear_calls()
    r = run(sb, ns, *args)
    assert r.returncode == d.returncode, d.stderr + r.stdout + r.stderr
    # The same steps ran: the same log, line for line.
    assert log_lines(d.stderr) == log_lines(r.stdout)
    after = snapshot(sb)

    # The backups the report named are the ones the real run made; they are no change of their own.
    assert backed_up(before, after) == {p for s in report for p in s.backups}
    every = {p for p in before.keys() | after.keys() if p != BACKUPS and not p.startswith(BACKUPS + "/")} | set(paths)
    was = {p: state(before, sb, p) for p in every}
    now = {p: state(after, sb, p) for p in every}
    # The report names every file the real run created, changed or removed, and no other;
    # likewise the directories.
    assert set(paths) == {p for p in every if file_change(was[p], now[p])}
    assert {p for s in report for p in s.made} == {p for p in every if was[p] is None and now[p] == ("dir", None)}
    assert {p for s in report for p in s.unmade} == {p for p in every if was[p] == ("dir", None) and now[p] is None}
    for s in report:
        # Each diff, applied to the file as it was, gives the file as the real run left it.
        for p in s.diffs:
            got = tree / p.lstrip("/")
            assert (got.read_bytes() if got.exists() else None) == read(sb, p), p
        for p, (n, m, _) in s.summaries.items():
            sizes = [None if data is None else len(data) for data in (old[p], read(sb, p))]
            assert [n, m] == sizes, p
    # The actions, in order, are the ones the real run took.
    assert [a for s in report for a in s.actions if a.startswith("systemctl ")] == [
        "systemctl " + c for c in sb.systemctl_calls() if c.split()[0] not in QUERIES]
    return report, d, r


def patched_copy(sb, report, old):
    """A copy of the files that the report's diffs name, as they were, with the diffs applied."""
    tree = sb.root / "patched"
    shutil.rmtree(tree, ignore_errors=True)
    tree.mkdir()
    diffs = ""
    for s in report:
        for p, text in s.diffs.items():
            diffs += text
            if old[p] is not None:
                (tree / p.lstrip("/")).parent.mkdir(parents=True, exist_ok=True)
                (tree / p.lstrip("/")).write_bytes(old[p])
    if diffs:
        patch = subprocess.run(["patch", "-p1", "--batch", "--silent", "-F0", "--no-backup-if-mismatch",
                                "-d", str(tree)], input=diffs, capture_output=True, text=True)
        assert patch.returncode == 0, patch.stdout + patch.stderr
    return tree


def sections(report):
    return {s.name: s for s in report}


# ---- configure -----------------------------------------------------------------------------------

def test_fresh_host_report_is_what_the_real_run_does(host, loopback):
    sb = host
    report, d, _ = diff_then_real(sb, loopback, "-c", "npg", *SCAN)
    assert d.returncode == 0
    assert [(s.name, s.mode) for s in report] == [
        ("node-exporter", "configure"), ("prometheus", "configure"), ("grafana", "configure")]
    by = sections(report)
    exe = sb.root / "bin" / "node-exporter"

    ne = by["node-exporter"]
    assert list(ne.diffs) == [UNIT, SERVICE, TIMER] and ne.made == [COLLECTOR]
    assert ne.backups == [UNIT]  # as packaged; the others are new
    assert (f"+ExecStart={exe} --collector.textfile.directory={COLLECTOR} --collector.systemd\n"
            in ne.diffs[UNIT])
    assert ne.diffs[SERVICE].startswith(f"--- /dev/null\n+++ b{SERVICE}\n")
    assert ne.actions == ["systemctl daemon-reload", "systemctl enable timer@getmetrics.timer",
                          "systemctl start timer@getmetrics.timer", "systemctl start node-exporter.service"]

    # The scan found the exporter on loopback: its group in the new discovery file, the tool's job
    # that reads it and the new rule file listed are the change.
    prom = by["prometheus"]
    assert list(prom.diffs) == [CONF, RULES, TARGETS] and prom.backups == [CONF]
    assert prom.made == [STAGING]
    assert [ln for ln in prom.diffs[CONF].splitlines()[3:] if ln[:1] in "+-"] == [
        "+", '+  - job_name: "tavi-nodes"', "+    file_sd_configs:", f'+      - files: ["{TARGETS}"]',
        "+        refresh_interval: 30s", "+", "+rule_files:", f'+  - "{RULES}"']
    assert prom.diffs[RULES].startswith(f"--- /dev/null\n+++ b{RULES}\n")
    assert prom.diffs[TARGETS] == (f"--- /dev/null\n+++ b{TARGETS}\n@@ -0,0 +1,3 @@\n"
                                   '+- targets: ["127.0.0.2:9100"]\n+  labels:\n+    job: "node_2"\n')
    assert prom.actions == ["systemctl reload prometheus"]

    gf = by["grafana"]
    assert set(gf.made) == {PROV, f"{PROV}/datasources", f"{PROV}/dashboards", "/var/lib/grafana", DASH,
                            "/var/cache/tavi-monitoring"}
    assert {f"{PROV}/datasources/tavi.yaml", f"{PROV}/dashboards/tavi.yaml", f"{DASH}/AveragedNodesMetrics.json",
            DETAILED, RUNTIME, f"{WEB}/views/index.html", f"{WEB}/dashboards/home.json"} <= set(gf.diffs)
    # The catalogue dashboard is kept, without its text in the report.
    assert gf.cached == [world.CACHE]
    # Grafana's web files are not among the backups, but their originals are kept for unconfigure;
    # nothing else of Grafana's was there before.
    assert gf.backups == []
    assert sorted(gf.kept) == sorted([APP, RUNTIME, f"{WEB}/views/index.html", f"{WEB}/dashboards/home.json"] +
                                     [f"{WEB}/img/{n}" for n in IMAGES])
    assert gf.actions == ["chown -R grafana: '/etc/grafana/provisioning'", "chown -R grafana: '/var/lib/grafana'",
                          "systemctl enable grafana.service", "systemctl start grafana.service"]


def test_long_lines_and_binary_files_are_summary_lines(host, loopback):
    sb = host
    app, vendor = sb.read(APP), sb.read(VENDOR)
    report, d, _ = diff_then_real(sb, loopback, "-c", "g")
    assert d.returncode == 0
    [gf] = report
    # Sizes are checked against the real run by diff_then_real; here the lines themselves.
    assert gf.summaries == {
        FAVICON: (len(OLD_FAVICON), 12, None),
        f"{WEB}/img/apple-touch-icon.png": (None, 12, None),
        APP: (len(app), len(sb.read(APP)), APP_EDITS),
    }
    assert sb.read(VENDOR) == vendor and VENDOR not in gf.files
    assert f"{APP} would change ({len(app)} -> {len(sb.read(APP))} bytes): {APP_EDITS}\n" in d.stdout
    assert max(len(ln) for ln in d.stdout.splitlines()) < 4000


@pytest.mark.parametrize("selected", ["np", "npg"])
def test_configured_host_shows_no_file_changes(host, loopback, selected):
    sb = host
    first = run(sb, loopback, "-c", selected, *SCAN)
    assert first.returncode == 0, first.stdout + first.stderr
    report, d, _ = diff_then_real(sb, loopback, "-c", selected, *SCAN)
    assert d.returncode == 0
    assert [s.name for s in report] == ["node-exporter", "prometheus", "grafana"][:len(selected)]
    for s in report:
        assert (s.files, s.made, s.unmade, s.backups, s.kept) == ([], [], [], [], []), s
    by = sections(report)
    # Nothing changed: no unit is reloaded or restarted.
    assert by["node-exporter"].actions == []
    assert by["prometheus"].actions == []
    if "grafana" in by:
        assert by["grafana"].actions == ["chown -R grafana: '/etc/grafana/provisioning'",
                                         "chown -R grafana: '/var/lib/grafana'"]


def test_paths_with_blanks_and_quotes_stay_whole_in_the_diffs(host, loopback):
    sb = host
    odd = "/var/lib/graf'ana $(touch /tmp/pwned) data"
    sb.write("/etc/default/grafana-server", f'DATA_DIR="{odd}"\n')
    report, d, _ = diff_then_real(sb, loopback, "-c", "g")
    assert d.returncode == 0
    [gf] = report
    assert {f"{odd}/dashboards/AveragedNodesMetrics.json", f"{odd}/dashboards/DetailedNodesMetrics.json"} <= set(gf.diffs)
    assert not sb.exists("/tmp/pwned")


# ---- unconfigure -------------------------------------------------------------------------------

def test_unconfigure_on_a_configured_host_shows_the_removals(host, loopback):
    sb = host
    first = run(sb, loopback, "-c", "npg", *SCAN)
    assert first.returncode == 0, first.stdout + first.stderr
    exe = sb.root / "bin" / "node-exporter"
    report, d, _ = diff_then_real(sb, loopback, "-u", "npg", *SCAN)
    assert d.returncode == 0
    assert [(s.name, s.mode) for s in report] == [
        ("node-exporter", "unconfigure"), ("prometheus", "unconfigure"), ("grafana", "unconfigure")]
    by = sections(report)

    ne = by["node-exporter"]
    assert set(ne.diffs) == {UNIT, SERVICE, TIMER} and ne.unmade == [COLLECTOR]
    assert ne.backups == [UNIT, SERVICE, TIMER]  # the collector directory holds nothing
    assert [ln for ln in ne.diffs[UNIT].splitlines()[3:] if ln[:1] in "+-"] == [
        f"-ExecStart={exe} --collector.textfile.directory={COLLECTOR} --collector.systemd", f"+ExecStart={exe}"]
    for removed in (SERVICE, TIMER):
        assert ne.diffs[removed].startswith(f"--- a{removed}\n+++ /dev/null\n")
    assert ne.actions == ["systemctl disable timer@getmetrics.timer", "systemctl stop timer@getmetrics.timer",
                          "systemctl daemon-reload", "systemctl restart node-exporter.service"]

    prom = by["prometheus"]
    assert list(prom.diffs) == [CONF, RULES, TARGETS] and '-  - job_name: "tavi-nodes"\n' in prom.diffs[CONF]
    assert f'-  - "{RULES}"\n' in prom.diffs[CONF] and "+++ /dev/null" in prom.diffs[RULES]
    assert prom.diffs[TARGETS].startswith(f"--- a{TARGETS}\n+++ /dev/null\n")
    assert sorted(prom.backups) == [CONF, RULES, TARGETS]  # kept like every file a run removes
    assert prom.actions == ["systemctl reload prometheus"]

    gf = by["grafana"]
    removed = {DETAILED, f"{PROV}/datasources/tavi.yaml", f"{PROV}/dashboards/tavi.yaml"}
    web = {RUNTIME, f"{WEB}/views/index.html", f"{WEB}/dashboards/home.json"}
    assert removed | web <= set(gf.diffs)
    assert gf.backups == [DETAILED, f"{PROV}/dashboards/tavi.yaml", f"{PROV}/datasources/tavi.yaml"]
    for path in removed:
        assert "\n+++ /dev/null\n" in gf.diffs[path]
    # Grafana's web files come back: its own where it had them (the old favicon, the bundle in a
    # summary line), none where it had none.
    assert "+<title>Grafana</title>\n" not in gf.diffs[f"{WEB}/views/index.html"]
    assert "+    <div class=\"preloader\"><div class=\"preloader__text\">Loading Grafana</div></div>\n" in gf.diffs[
        f"{WEB}/views/index.html"]
    assert gf.summaries[APP][2] == "Grafana's original" and gf.summaries[FAVICON] == (12, len(OLD_FAVICON),
                                                                                       "Grafana's original")
    assert gf.diffs[f"{WEB}/img/grafana_icon.svg"].endswith("+++ /dev/null\n@@ -1 +0,0 @@\n"
                                                            "-<svg xmlns='http://www.w3.org/2000/svg'/>\n")
    assert sorted(gf.given) == sorted([APP, RUNTIME, f"{WEB}/views/index.html", f"{WEB}/dashboards/home.json"] +
                                      [f"{WEB}/img/{n}" for n in IMAGES])
    assert gf.dropped == []
    assert gf.actions == ["systemctl disable grafana.service", "systemctl stop grafana.service"]


# ---- failures ------------------------------------------------------------------------------------

def remove_bundles(sb):
    for p in sb.path(BUILD).iterdir():
        p.unlink()


FAILURES = {
    # set-up, arguments, exit status, error line, sections in the report
    "no-unit": (lambda sb: sb.path(UNIT).unlink(), ["-c", "npg", *SCAN], 21,
                "no unit installed: node-exporter.service, prometheus-node-exporter.service", ["node-exporter"]),
    "collector-dir-a-dangling-link": (lambda sb: sb.symlink(COLLECTOR, "/var/lib/nowhere/node_exporter"), ["-c", "n"],
                                      10, f"make dir: {COLLECTOR}", ["node-exporter"]),
    "no-prometheus-configuration": (lambda sb: sb.path(CONF).unlink(), ["-c", "np", *SCAN], 6,
                                    f"read file: {CONF}", ["node-exporter", "prometheus"]),
    "scan-fails": (lambda sb: sb.stub("nmap", "#!/bin/sh\nexit 3\n"), ["-c", "p", *SCAN], 21, "exec nmap",
                   ["prometheus"]),
    # Rejected before any section starts: an empty report.
    "no-port": (lambda sb: None, ["-c", "p", *SCAN, "-p", "no-such-port"], 2, "not a port from 1 to 65535: -p", []),
    "download-fails": (lambda sb: world.catalogue_curl(sb, fail=True), ["-c", "g"], 21,
                       "download: https://grafana.com/api/dashboards/1860/revisions/33/download", ["grafana"]),
    "no-bundles": (remove_bundles, ["-c", "g"], 22, "file not found: js", ["grafana"]),
}


@pytest.mark.parametrize("setup,args,code,error,shown", FAILURES.values(), ids=FAILURES.keys())
def test_a_run_that_would_fail_fails_alike_and_changes_nothing(host, loopback, setup, args, code, error, shown):
    sb = host
    setup(sb)
    report, d, _ = diff_then_real(sb, loopback, *args)
    assert d.returncode == code
    line = [ln for ln in strip_ansi(d.stderr).splitlines() if "[ ERROR ] - " in ln][0]
    assert line.split("[ ERROR ] - ", 1)[1].startswith(error)
    # What the real run did before it failed is shown.
    assert [s.name for s in report] == shown
