"""The Prometheus section, end to end, against a test network of real node exporters.

The program runs inside the scanner namespace of promnet.NodeNet, whose only link leads
to the test hosts; its default -n therefore comes from its own address there.
"""
import os
import shlex
import shutil
import subprocess

import pytest

import world
from promnet import NodeNet
from sandbox import fixtures_dir, strip_ansi
from stack import Stack

CONF = "/etc/prometheus/prometheus.yml"
BLACK = "/etc/prometheus/black.list"
BOTH = "/etc/prometheus/targets"  # a settings file for -f
BOTH_TEXT = "10.213.0.0/24\n10.213.1.0/24\n"
RULES = "/etc/prometheus/tavi-monitoring.rules.yml"
# The tool's rule file, listed by every configure run: a configuration without rule_files
# gains the block at its end.
RULE_ITEM = f'  - "{RULES}"\n'
RULES_BLOCK = "\nrule_files:\n" + RULE_ITEM
TARGETS = world.TARGETS
NODES_JOB = world.NODES_JOB
# The default configuration as a first run leaves it.
CONFIGURED = world.DEFAULT_PROMETHEUS_YML + NODES_JOB + RULES_BLOCK

pytestmark = pytest.mark.skipif(
    not all(shutil.which(t) for t in ("nmap", "curl", "promtool", "prometheus-node-exporter")),
    reason="needs nmap, curl, promtool and prometheus-node-exporter (scripts/setup.sh installs them)")


def entry(name, address, port=9100):
    """A static job as earlier runs wrote them, with the newline of the writer."""
    return f'\n  - job_name: "{name}"\n    static_configs:\n      - targets: ["{address}:{port}"]\n'


def group(name, address, port=9100):
    """A target group of the discovery file as the tool writes it."""
    return f'- targets: ["{address}:{port}"]\n  labels:\n    job: "{name}"\n'


# Answering hosts of the default network 10.213.0.0/24, in scan order: 10.213.0.3 answers half a
# second after the others, 10.213.0.30 with an HTTP error page; 10.213.0.20 has the port closed,
# 10.213.0.40 takes the connection and never answers.
DEFAULT_NET_JOBS = [("node_3", "10.213.0.3"), ("node_5", "10.213.0.5"), ("node_7", "10.213.0.7"),
                    ("node_12", "10.213.0.12"), ("node_30", "10.213.0.30")]


def jobs_text(jobs):
    return "".join(entry(n, a) for n, a in jobs)


def groups_text(jobs):
    return "".join(group(n, a) for n, a in jobs)


def targets(sb):
    return sb.read(TARGETS) if sb.exists(TARGETS) else None


@pytest.fixture(scope="module")
def net():
    if os.geteuid() != 0:
        pytest.skip("the test network needs root")
    with NodeNet() as n:
        yield n


def configure(sb, net, *args):
    return sb.run("-ll", "debug", "-c", "p", *args, netns=net.scanner)


def assert_valid(sb):
    # Inside the sandbox, where the rule files it lists lie.
    p = sb.shell(f"promtool check config {CONF}")
    assert p.returncode == 0, p.stdout + p.stderr + sb.read(CONF)


def tmp_files(sb):
    return sorted(p.name for p in sb.path("/tmp").iterdir())


# ---- configure -----------------------------------------------------------------------------

def summary(found, added=0, present=0, listed=0, silent=0):
    return (f"prometheus: hosts found: {found}, added: {added}, already present: {present}, "
            f"black-listed: {listed}, not answering: {silent}")


def test_default_network_gets_every_answering_host_once(sb, net):
    world.prometheus(sb)
    r = configure(sb, net)
    assert r.returncode == 0, r.stdout + r.stderr
    # In scan order, though the first host answers last.
    assert sb.read(CONF) == CONFIGURED
    assert targets(sb) == groups_text(DEFAULT_NET_JOBS)
    assert_valid(sb)
    assert "exec curl ip: 10.213.0.40:9100 [ exit status 28 ]" in r.plain  # no answer within the second
    assert "10.213.0.20" not in r.plain  # port closed: not even found
    assert "10.213.1.5" not in sb.read(CONF)  # the other subnet is not the default network
    for name, address in DEFAULT_NET_JOBS:
        assert f"INFO ] - new scrape job: {name} {address}:9100\n" in r.plain
    assert summary(6, added=5, silent=1) in r.plain
    # A running server takes the new job by a reload.
    assert sb.systemctl_actions() == ["reload prometheus"]
    assert tmp_files(sb) == []  # the scan output file went at the normal end
    assert sorted(p.name for p in sb.path("/etc/prometheus").iterdir()) == [
        ".tavi-monitoring", "prometheus.yml", "tavi-monitoring.rules.yml", "tavi-monitoring.targets.yml"]
    assert list(sb.path("/etc/prometheus/.tavi-monitoring").iterdir()) == []

    again = configure(sb, net)
    assert again.returncode == 0
    assert sb.read(CONF) == CONFIGURED and targets(sb) == groups_text(DEFAULT_NET_JOBS)
    for _, address in DEFAULT_NET_JOBS:
        assert f"already exist: {address}" in again.plain
    assert summary(6, present=5, silent=1) in again.plain and "new scrape job" not in again.plain
    # Nothing new: the running server is left alone.
    assert sb.systemctl_actions() == ["reload prometheus"]


def test_settings_file_with_blank_lines_and_overlap(sb, net):
    world.prometheus(sb)
    sb.write(BOTH, "10.213.0.0/24\n\n  \n10.213.1.0/24\n10.213.0.5\n")
    r = configure(sb, net, "-f", BOTH)
    assert r.returncode == 0, r.stdout + r.stderr
    # 10.213.1.5 shares its last number with 10.213.0.5: its job is named after the whole address.
    assert sb.read(CONF) == CONFIGURED
    assert targets(sb) == groups_text(DEFAULT_NET_JOBS + [("node_10_213_1_5", "10.213.1.5")])
    assert "already exist: 10.213.0.5" in r.plain  # listed twice by overlapping targets
    assert_valid(sb)


ADMIN_HEAD = """# Managed by hand
global:
  scrape_interval: 30s

scrape_configs:
  - job_name: "prometheus"
    static_configs:
      - targets: ["localhost:9090"]
  - job_name: "node_5"
    static_configs:
      - targets: ["10.213.1.5:9100"]
  - job_name: "node_70"
    static_configs:
      - targets: ["10.213.0.70:9100"]
  # - job_name: "node_7"
  #   static_configs:
  #     - targets: ["10.213.0.7:9100"]
  - job_name: node_12
    static_configs:
      - targets:
          - 10.213.0.12:9200
"""
ADMIN_TAIL = """
# Keep a copy of every sample elsewhere
remote_write:
  - url: "http://127.0.0.1:9201/write"
"""


# The administrator's configuration with the jobs of earlier runs taken out: what stays byte for byte.
ADMIN_KEPT = """# Managed by hand
global:
  scrape_interval: 30s

scrape_configs:
  - job_name: "prometheus"
    static_configs:
      - targets: ["localhost:9090"]
  # - job_name: "node_7"
  #   static_configs:
  #     - targets: ["10.213.0.7:9100"]
"""


def test_static_jobs_of_earlier_runs_move_into_the_file_and_existing_targets_count_by_exact_address(sb, net):
    world.prometheus(sb, ADMIN_HEAD + ADMIN_TAIL)
    sb.write(BOTH, BOTH_TEXT)
    r = configure(sb, net, "-f", BOTH)
    assert r.returncode == 0, r.stdout + r.stderr
    # The static node jobs move into the file first, under their names, whatever their form;
    # every other line stays. node_5 (for 10.213.1.5) neither hides 10.213.0.5 nor lends it its
    # name; node_70 does not hide 10.213.0.7 and a commented-out job is no job; 10.213.0.12
    # scraped on another port is another target, which gets a job of its own under a name not taken.
    assert sb.read(CONF) == ADMIN_KEPT + NODES_JOB + ADMIN_TAIL + RULES_BLOCK
    assert targets(sb) == (group("node_5", "10.213.1.5") + group("node_70", "10.213.0.70")
                           + group("node_12", "10.213.0.12", 9200) + groups_text(
        [("node_3", "10.213.0.3"), ("node_10_213_0_5", "10.213.0.5"), ("node_7", "10.213.0.7"),
         ("node_10_213_0_12", "10.213.0.12"), ("node_30", "10.213.0.30")]))
    for name, target in (("node_5", "10.213.1.5:9100"), ("node_70", "10.213.0.70:9100"), ("node_12", "10.213.0.12:9200")):
        assert f"scrape job moved into the discovery file: {name} {target}" in r.plain
    assert "already exist: 10.213.1.5" in r.plain and "already exist: 10.213.0.12" not in r.plain
    assert "would" not in r.plain
    assert sb.systemctl_actions() == ["reload prometheus"]
    assert_valid(sb)
    # The old configuration is kept, as every one the run replaces.
    backups = [p.name for p in sb.path("/var/backups/tavi-monitoring/etc/prometheus").iterdir()]
    assert any(b.startswith("prometheus.yml.") for b in backups), backups

    # A second run changes nothing and takes no action.
    sb.clear_calls()
    again = configure(sb, net, "-f", BOTH)
    assert again.returncode == 0, again.stdout + again.stderr
    assert sb.read(CONF) == ADMIN_KEPT + NODES_JOB + ADMIN_TAIL + RULES_BLOCK
    assert sb.systemctl_actions() == [] and "new scrape job" not in again.plain


def test_a_port_with_leading_zeros_is_the_same_port(sb, net):
    # The host scraped on 9100 (written 09100 by hand) is present when the scan asks for 09100; a
    # new host's target is written as Prometheus would: 10.213.0.7:9100.
    own = '  - job_name: web\n    static_configs:\n      - targets: ["10.213.0.5:09100"]\n'
    world.prometheus(sb, world.DEFAULT_PROMETHEUS_YML + own)
    sb.write(BOTH, "10.213.0.5\n10.213.0.7\n")
    r = configure(sb, net, "-f", BOTH, "-p", "09100")
    assert r.returncode == 0, r.stdout + r.stderr
    assert sb.read(CONF) == world.DEFAULT_PROMETHEUS_YML + own + NODES_JOB + RULES_BLOCK
    assert targets(sb) == group("node_7", "10.213.0.7")
    assert "already exist: 10.213.0.5" in r.plain and summary(2, added=1, present=1) in r.plain


def test_black_list_skips_whole_addresses_only(sb, net):
    world.prometheus(sb)
    sb.write(BLACK, "10.213.0.120\n110.213.0.7\n# broken exporter: 10.213.0.30.\n")
    r = configure(sb, net)
    assert r.returncode == 0, r.stdout + r.stderr
    assert targets(sb) == groups_text([job for job in DEFAULT_NET_JOBS if job[1] != "10.213.0.30"])
    assert "skip IP: 10.213.0.30" in r.plain
    assert "skip IP: 10.213.0.12" not in r.plain and "skip IP: 10.213.0.7" not in r.plain
    assert_valid(sb)


def test_summary_counts_every_host_found_once(sb, net):
    # 10.213.0.5 is scraped already, 10.213.0.30 black-listed; the settings file names
    # 10.213.0.7 twice: the second time it is present, added the first time.
    world.prometheus(sb, world.DEFAULT_PROMETHEUS_YML + NODES_JOB)
    sb.write(TARGETS, group("node_5", "10.213.0.5"))
    sb.write(BLACK, "10.213.0.30\n")
    sb.write(BOTH, "10.213.0.0/24\n10.213.0.7\n")
    r = sb.run("-c", "p", "-f", BOTH, netns=net.scanner)  # the default level: info
    assert r.returncode == 0, r.stdout + r.stderr
    assert summary(7, added=3, present=2, listed=1, silent=1) in r.plain
    assert "new scrape job: node_12 10.213.0.12:9100" in r.plain and "skip IP" not in r.plain


def test_a_proxy_in_the_environment_changes_nothing(sb, net):
    # Through a proxy the silent host would answer, and so would hosts that are not there.
    world.prometheus(sb)
    proxy = "http://10.213.0.7:9100"
    env = {name: proxy for name in ("http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY", "all_proxy")}
    r = sb.run("-ll", "debug", "-c", "p", netns=net.scanner, env=env)
    assert r.returncode == 0, r.stdout + r.stderr
    assert targets(sb) == groups_text(DEFAULT_NET_JOBS)
    assert summary(6, added=5, silent=1) in r.plain


PROGRESS = ("scanning 10.213.0.0/24: 0:0", "probing: ", "\x1b[K")


def under_terminal(sb, net, command):
    """command run by script, its standard output and error a pseudo-terminal."""
    return sb.shell("script -qec " + shlex.quote(command) + " /dev/null", netns=net.scanner)


def test_progress_only_on_a_terminal_standard_error(sb, net):
    world.prometheus(sb)
    r = configure(sb, net)
    assert r.returncode == 0, r.stdout + r.stderr
    assert r.stderr == "" and not any(p in r.stdout for p in PROGRESS)

    # Log lines on a terminal, standard error elsewhere: no progress either.
    world.prometheus(sb)
    sb.path(TARGETS).unlink()
    r = under_terminal(sb, net, sb.command("-c", "p") + " 2>/dev/null")
    assert r.returncode == 0, r.stdout + r.stderr
    assert summary(6, added=5, silent=1) in strip_ansi(r.stdout)
    assert not any(p in r.stdout for p in PROGRESS), r.stdout

    # Both on the terminal: the progress lines are drawn, and each is taken away before a
    # log line and once its stage ends.
    world.prometheus(sb)
    sb.path(TARGETS).unlink()
    r = under_terminal(sb, net, sb.command("-c", "p"))
    assert r.returncode == 0, r.stdout + r.stderr
    assert all(p in r.stdout for p in PROGRESS), r.stdout
    assert "probing: 6/6, answering: 5\x1b[K" in r.stdout, r.stdout
    first_job = r.stdout.index("new scrape job: node_3")
    last_drawn = r.stdout[r.stdout.rindex("probing: ", 0, first_job):first_job]
    assert last_drawn.count("\x1b[K") == 2, last_drawn  # its own end, then the line cleared
    assert summary(6, added=5, silent=1) in strip_ansi(r.stdout)
    assert targets(sb) == groups_text(DEFAULT_NET_JOBS)


@pytest.mark.parametrize("running", [True, False], ids=["running", "stopped"])
def test_settings_file_of_blank_lines_scans_nothing_and_only_starts_a_stopped_server(sb, net, running):
    world.prometheus(sb)
    sb.write(BOTH, "\n \n\t\n")
    # A first run adds the tool's job and lists the rule file; the second has nothing to change.
    assert configure(sb, net, "-f", BOTH).returncode == 0
    sb.clear_calls()
    sb.set_unit("prometheus", enabled=True, active=running)
    r = configure(sb, net, "-f", BOTH)
    assert r.returncode == 0, r.stdout + r.stderr
    assert sb.read(CONF) == CONFIGURED and targets(sb) is None
    assert sb.systemctl_actions() == ([] if running else ["start prometheus"]) and tmp_files(sb) == []


def test_unconfigure_restores_the_default_and_configure_brings_every_host_back(sb, net):
    world.prometheus(sb, ADMIN_HEAD + ADMIN_TAIL)
    # The administrator's own group in the discovery file stays, with its comment.
    own = "# by hand\n- targets: ['10.213.0.99:9100']\n  labels:\n    env: lab\n"
    sb.write(TARGETS, group("node_5", "10.213.0.5") + own)
    r = sb.run("-u", "p", netns=net.scanner)
    assert r.returncode == 0, r.stdout + r.stderr
    default = sb.read(CONF)
    assert default.startswith("\n# my global config\nglobal:\n")
    assert default.endswith('    static_configs:\n      - targets: ["localhost:9090"]\n\n')
    assert "10.213." not in default
    assert targets(sb) == own
    assert_valid(sb)
    assert sb.systemctl_actions() == ["reload prometheus"]

    sb.write(BOTH, BOTH_TEXT)
    r = configure(sb, net, "-f", BOTH)
    assert r.returncode == 0, r.stdout + r.stderr
    listed = default.replace('  # - "second_rules.yml"\n', '  # - "second_rules.yml"\n' + RULE_ITEM)
    assert listed != default
    assert sb.read(CONF) == listed + NODES_JOB
    assert targets(sb) == own + groups_text(DEFAULT_NET_JOBS + [("node_10_213_1_5", "10.213.1.5")])
    assert_valid(sb)

    # Nothing but the tool's groups: the file goes.
    r = sb.run("-u", "p", netns=net.scanner)
    assert r.returncode == 0 and targets(sb) == own
    sb.write(TARGETS, group("node_5", "10.213.0.5"))
    r = sb.run("-u", "p", netns=net.scanner)
    assert r.returncode == 0 and not sb.exists(TARGETS) and not sb.exists("/etc/prometheus/.tavi-monitoring")


def test_unconfigure_creates_a_missing_file(sb):
    sb.mkdir("/etc/prometheus")
    r = sb.run("-u", "p")
    assert r.returncode == 0, r.stdout + r.stderr
    assert sb.read(CONF).startswith("\n# my global config\n")
    assert_valid(sb)


# ---- outside values stay values ------------------------------------------------------------

# None of these is a scan target or a port: the run ends at start-up with exit 2.
INJECTIONS = [
    (["-n", "10.213.0.0/24; touch /tmp/pwned"], 2),
    (["-n", "10.213.0.5'; touch /tmp/pwned; echo '"], 2),
    (["-n", "$(touch /tmp/pwned)"], 2),
    (["-p", "9100 $(touch /tmp/pwned)"], 2),
    (["-p", "9100`touch /tmp/pwned`"], 2),
    (["-f", BOTH], 2),
]


@pytest.mark.parametrize("args,code", INJECTIONS, ids=lambda v: str(v))
def test_injection_attempts_run_nothing(sb, net, args, code):
    world.prometheus(sb)
    sb.write(BOTH, "10.213.0.5`touch /tmp/pwned`\n$(touch /tmp/pwned)\n10.213.0.7;touch /tmp/pwned\n")
    r = configure(sb, net, *args)
    assert r.returncode == code, r.stdout + r.stderr
    assert not sb.exists("/tmp/pwned")
    assert sb.read(CONF) == world.DEFAULT_PROMETHEUS_YML
    assert "not a scan target: " in r.plain or "not a port from 1 to 65535: -p" in r.plain


# ---- guarded failures ----------------------------------------------------------------------

def run_with_read_only(sb, net, directory, *args):
    """The program with directory mounted read-only, so that writes there really fail."""
    d = shlex.quote(directory)
    command = (f"mount --bind {d} {d} && mount -o remount,bind,ro {d} && "
               + sb.command(*args))
    return sb.shell(command, netns=net.scanner)


def test_missing_settings_file_ends_before_any_scan(sb, net):
    world.prometheus(sb)
    r = configure(sb, net, "-f", "/etc/prometheus/nothere")
    assert r.returncode == 6
    assert "read file: /etc/prometheus/nothere" in r.plain
    assert tmp_files(sb) == [] and sb.systemctl_calls() == []


def test_missing_configuration_ends_with_6_and_removes_the_scan_file(sb, net):
    sb.mkdir("/etc/prometheus")
    r = configure(sb, net, "-n", "10.213.0.5/32")
    assert r.returncode == 6
    assert f"read file: {CONF}" in r.plain
    assert tmp_files(sb) == []
    assert sb.systemctl_calls() == []


def test_unreadable_black_list_ends_with_6(sb, net):
    world.prometheus(sb)
    sb.mkdir(BLACK)
    r = configure(sb, net, "-n", "10.213.0.5/32")
    assert r.returncode == 6
    assert f"read file: {BLACK}" in r.plain
    assert tmp_files(sb) == []


def test_scrape_configs_that_cannot_be_extended_ends_with_9(sb, net):
    text = 'scrape_configs: [{job_name: "prometheus", static_configs: [{targets: ["localhost:9090"]}]}]\n'
    world.prometheus(sb, text)
    r = configure(sb, net, "-n", "10.213.0.5/32")
    assert r.returncode == 9
    assert f"making file: {CONF}" in r.plain
    assert sb.read(CONF) == text and sb.systemctl_calls() == []
    assert tmp_files(sb) == []


# Configure writes the new rule file first, beside the old one, to check it.
@pytest.mark.parametrize("args,path", [(["-c", "p", "-n", "10.213.0.5/32"], RULES), (["-u", "p"], CONF)],
                         ids=["configure", "unconfigure"])
def test_failed_configuration_write_ends_with_9(sb, net, args, path):
    world.prometheus(sb)
    r = run_with_read_only(sb, net, "/etc/prometheus", *args)
    assert r.returncode == 9, r.stdout + r.stderr
    assert f"making file: {path}" in r.plain
    assert sb.read(CONF) == world.DEFAULT_PROMETHEUS_YML and sb.systemctl_calls() == []
    assert tmp_files(sb) == []


def test_failed_scan_file_creation_ends_with_9(sb, net):
    world.prometheus(sb)
    r = run_with_read_only(sb, net, "/tmp", "-c", "p", "-n", "10.213.0.5/32")
    assert r.returncode == 9, r.stdout + r.stderr
    assert "making temp file: " in r.plain


@pytest.mark.parametrize("reloadable", [True, False], ids=["reload", "restart"])
@pytest.mark.parametrize("mode", ["-c", "-u"])
def test_a_server_that_does_not_take_the_new_configuration_gets_the_old_one_back(sb, net, mode, reloadable):
    world.prometheus(sb)
    if not reloadable:
        (sb.state / "reloadable" / "prometheus").unlink()
    verb = "reload" if reloadable else "restart"
    sb.fail_systemctl(verb, "prometheus")
    r = sb.run(mode, "p", "-n", "10.213.0.5/32", netns=net.scanner)
    assert r.returncode == 21, r.stdout + r.stderr
    assert f"exec: systemctl {verb} prometheus [ exit status 1 ]" in r.plain
    assert f"the previous configuration was put back: {CONF}" in r.plain
    assert sb.read(CONF) == world.DEFAULT_PROMETHEUS_YML
    # A server that refused a reload still runs what it had: the old text goes back by a reload.
    assert sb.systemctl_actions() == [f"{verb} prometheus", f"{verb} prometheus"]
    assert tmp_files(sb) == []


@pytest.mark.parametrize("mode", ["-c", "-u"])
def test_a_server_the_reload_killed_is_started_on_the_old_configuration(sb, net, mode):
    world.prometheus(sb)
    sb.die_on("reload", "prometheus")
    r = sb.run(mode, "p", "-n", "10.213.0.5/32", netns=net.scanner)
    assert r.returncode == 21, r.stdout + r.stderr
    assert "prometheus did not come up (systemctl reload)" in r.plain
    assert sb.read(CONF) == world.DEFAULT_PROMETHEUS_YML
    # Not another reload of a dead server: a start, watched until the server is up.
    assert sb.systemctl_actions() == ["reload prometheus", "start prometheus"]
    assert sb.systemctl_calls()[-1] == "show -p ActiveState,SubState,Result,NRestarts prometheus"
    assert sb.unit_state("prometheus") == (True, True)
    assert "cannot reload" not in r.plain + r.stderr


def test_a_configuration_promtool_refuses_is_not_written(sb, net):
    # Valid YAML that Prometheus refuses: a rule file that does not exist.
    text = world.DEFAULT_PROMETHEUS_YML.replace("scrape_configs:", 'rule_files:\n  - "missing.rules.yml"\n\nscrape_configs:')
    world.prometheus(sb, text)
    before = sb.path(CONF).stat()
    r = configure(sb, net, "-n", "10.213.0.5/32")
    assert r.returncode == 21, r.stdout + r.stderr
    assert f"promtool refused the configuration: {CONF}" in r.plain
    assert "missing.rules.yml" in r.plain  # promtool's own words
    assert sb.read(CONF) == text and sb.path(CONF).stat().st_mtime == before.st_mtime
    assert sb.systemctl_actions() == [] and not sb.exists(TARGETS)
    # The staging directory the run made goes with the refused discovery file.
    assert sorted(p.name for p in sb.path("/etc/prometheus").iterdir()) == ["prometheus.yml"]
    assert not sb.exists("/etc/prometheus/.tavi-monitoring")


def test_rule_files_beside_the_configuration_are_found_by_the_check(sb, net):
    # The new text is checked where it will lie, so relative rule files resolve.
    text = world.DEFAULT_PROMETHEUS_YML.replace("scrape_configs:", 'rule_files:\n  - "tavi.rules.yml"\n\nscrape_configs:')
    world.prometheus(sb, text)
    sb.write("/etc/prometheus/tavi.rules.yml", "groups: []\n")
    r = configure(sb, net, "-n", "10.213.0.5/32")
    assert r.returncode == 0, r.stdout + r.stderr
    assert sb.read(CONF) == text.replace('"tavi.rules.yml"\n', '"tavi.rules.yml"\n' + RULE_ITEM) + NODES_JOB
    assert targets(sb) == group("node_5", "10.213.0.5")


# ---- one run at a time; an interrupted run --------------------------------------------------------

LOCK = "/run/tavi-monitoring.lock"


def test_two_runs_at_once_keep_both_jobs(sb, net):
    world.prometheus(sb)
    runs = " ".join(
        f"({sb.command('-ll', 'debug', '-c', 'p', '-n', f'{address}/32')}; echo \"rc=$?\") 2>&1 | sed 's/^/{name} /' &"
        for name, address in (("A", "10.213.0.5"), ("B", "10.213.0.7")))
    r = sb.shell(runs + " wait", netns=net.scanner)
    out = strip_ansi(r.stdout)
    assert "A rc=0" in out and "B rc=0" in out, out + r.stderr
    assert sb.read(CONF) == CONFIGURED
    assert targets(sb) in (groups_text([("node_5", "10.213.0.5"), ("node_7", "10.213.0.7")]),
                           groups_text([("node_7", "10.213.0.7"), ("node_5", "10.213.0.5")]))
    # The second waited for the first, whose process id it named.
    waited = [ln for ln in out.splitlines() if "waiting for the run of process" in ln]
    assert len(waited) == 1, out


def test_a_run_that_cannot_have_the_lock_in_time_names_the_holder(sb):
    world.prometheus(sb)
    before = sb.read(CONF)
    # A holder that writes its process id into the lock file, as a run does.
    r = sb.shell(f"exec 8>>{LOCK}; flock 8; echo 4242 >{LOCK}; "
                 f"{sb.command('-lock-wait', '300ms', '-c', 'p', '-n', '127.0.0.1/32')}; echo \"rc=$?\"")
    assert "rc=23" in r.stdout, r.stdout + r.stderr
    assert f"another run, process 4242, holds the lock: {LOCK}" in strip_ansi(r.stdout)
    assert "waiting for the run of process 4242 to end" in strip_ansi(r.stdout)
    assert sb.read(CONF) == before and sb.systemctl_calls() == []
    # -version and -h need no lock.
    r = sb.shell(f"exec 8>>{LOCK}; flock 8; {sb.command('-version')} && {sb.command('-h')}")
    assert r.returncode == 0, r.stdout + r.stderr


RESET_SIGINT = "python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); " \
               "os.execv(sys.argv[1], sys.argv[1:])'"


@pytest.mark.parametrize("signal,code", [("TERM", 143), ("INT", 130)])
@pytest.mark.parametrize("diff", [False, True], ids=["run", "diff"])
def test_an_interrupted_check_stops_the_check_and_leaves_no_temporaries(sb, net, signal, code, diff):
    world.prometheus(sb)
    before = sb.read(CONF)
    started = sb.root / "promtool.pid"
    output = sb.root / "run.out"
    sb.stub("promtool", f"#!/bin/bash\necho $$ >{shlex.quote(str(started))}\nexec sleep 60\n")
    # A background job of a script starts with SIGINT ignored; a run from a terminal does not.
    program = sb.command("-c", "p", "-n", "10.213.0.5/32", *(["-diff"] if diff else []))
    r = sb.shell(f"""
{RESET_SIGINT} {program} >{output} 2>&1 & run=$!
for i in $(seq 300); do [ -s {started} ] && break; sleep 0.1; done
kill -{signal} $run; wait $run; echo "rc=$?"
cat {output}
echo "tmp: $(ls -A /tmp | tr '\n' ' ')"
echo "prometheus: $(ls -A /etc/prometheus | tr '\n' ' ')"
# The stopped check, no longer the run's child, goes once init has reaped it.
for i in $(seq 50); do kill -0 $(cat {started}) 2>/dev/null || break; sleep 0.1; done
kill -0 $(cat {started}) 2>/dev/null && echo "check still running"
true""", netns=net.scanner)
    out = strip_ansi(r.stdout)
    assert f"rc={code}" in out, out + r.stderr
    assert "run interrupted, its temporaries removed [ signal: " in out
    assert "check still running" not in out
    assert "tmp: \n" in out, out  # no scan output, no report scratch
    # No checked configuration beside it; a real run made the discovery file's staging directory.
    assert "prometheus: prometheus.yml \n" in out, out
    assert sb.read(CONF) == before and sb.systemctl_actions() == []


@pytest.mark.skipif(not shutil.which("prometheus"), reason="needs prometheus")
def test_the_reload_is_confirmed_where_the_server_listens(sb):
    # Prometheus listens only on an address of this host off loopback, as its ARGS say. The
    # stand-in's reload never reaches it, so it keeps its old configuration: the confirmation,
    # asked there, tells, and the previous configuration goes back.
    sb.write("/lib/systemd/system/prometheus.service", (fixtures_dir() / "systemd" / "prometheus.service").read_text())
    sb.write("/etc/default/prometheus", 'ARGS="--web.listen-address=10.214.0.1:9090"\n')
    world.prometheus(sb)
    stack = Stack(sb.mkdir("/var/lib/node_exporter"), listen="10.214.0.1:9090").up()
    try:
        r = sb.run("-c", "p", "-n", "127.0.0.1/32", "-wait", "2s", netns=stack.ns)
    finally:
        stack.down()
    assert r.returncode == 21, r.stdout + r.stderr
    assert "prometheus did not come up (systemctl reload) [ the new configuration was not loaded in time ]" in r.plain
    assert sb.read(CONF) == world.DEFAULT_PROMETHEUS_YML
