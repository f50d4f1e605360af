"""Alerts end to end: the rule file, its place in rule_files, Debian's Alertmanager in alerting,
and unconfigure taking the tool's part away. The real promtool and amtool check every text, and
Debian's real Alertmanager runs as its unit (with its ARGS) would start it.

Each run scans only the sandbox's own loopback, where nothing listens: no job is added, so
what changes in the configuration is the alerting part alone.
"""
import os
import shutil
import subprocess

import pytest

import world
from sandbox import fixtures_dir

CONF = "/etc/prometheus/prometheus.yml"
RULES = "/etc/prometheus/tavi-monitoring.rules.yml"
AM_CONF = "/etc/prometheus/alertmanager.yml"
AM_DEFAULTS = "/etc/default/prometheus-alertmanager"
AM_UNIT = "/lib/systemd/system/prometheus-alertmanager.service"
AM_DROP_IN = "/etc/systemd/system/prometheus-alertmanager.service.d/override.conf"
ALERTMANAGER = "/usr/bin/prometheus-alertmanager"
BACKUPS = "/var/backups/tavi-monitoring"
SCAN = ["-n", "127.0.0.1/32"]
RULE_ITEM = f'  - "{RULES}"\n'
# The tool's own entry in alerting, as it adds it.
OWN_ENTRY = '    - static_configs:\n        - targets: ["127.0.0.1:9093"]\n'
DEBIAN_DEFAULTS = (fixtures_dir() / "systemd" / "prometheus-alertmanager.default").read_text()
LOOPBACK_MARK = ("# tavi-monitoring keeps the web interface on loopback: --web.listen-address=127.0.0.1:9093 "
                 "(tavi-monitoring -u p takes it back)\n")

pytestmark = pytest.mark.skipif(
    not all(shutil.which(t) for t in ("nmap", "curl", "promtool")),
    reason="needs nmap, curl and promtool (scripts/setup.sh installs them)")


def configure(sb, *args, lang=None):
    return sb.run("-ll", "debug", "-c", "p", *SCAN, *args, lang=lang)


def promtool(*args):
    return subprocess.run(["promtool", *args], capture_output=True, text=True)


def assert_accepted(sb):
    """The configuration and the rules it lists, as Prometheus would load them there."""
    p = sb.shell(f"promtool check config {CONF}")
    assert p.returncode == 0, p.stdout + p.stderr + sb.read(CONF)


def defaults(args):
    """Debian's /etc/default/prometheus-alertmanager with ARGS as given."""
    return DEBIAN_DEFAULTS[:DEBIAN_DEFAULTS.rindex("ARGS=")] + args


def alertmanager(sb, args='ARGS=""\n', config=None):
    """Debian's prometheus-alertmanager as installed: its unit, defaults file and configuration,
    off; the real program runs where it is installed (it needs its gossip off on the sandbox's
    loopback-only network, or it dies at once)."""
    sb.write(AM_UNIT, (fixtures_dir() / "systemd" / "prometheus-alertmanager.service").read_text())
    sb.write(AM_DEFAULTS, defaults(args))
    sb.write(AM_CONF, config or "route:\n  receiver: admin\nreceivers:\n  - name: admin\n")
    sb.set_unit("prometheus-alertmanager", enabled=False, active=False)
    if shutil.which(ALERTMANAGER):
        sb.run_for_real("prometheus-alertmanager")


def listening(sb, *args):
    """The tool's run, and the addresses Alertmanager listens on right after it."""
    r = sb.shell(sb.command("-ll", "debug", *args) + '; rc=$?; ss -Hltn "( sport = :9093 or sport = :9193 )"'
                 " | awk '{print $4}' | sort >/tmp/listens; exit $rc")
    return r, sb.read("/tmp/listens").split()


needs_alertmanager = pytest.mark.skipif(not shutil.which(ALERTMANAGER) or not shutil.which("amtool"),
                                        reason="needs Debian's prometheus-alertmanager")


# ---- rule_files placement --------------------------------------------------------------------

# As an earlier run left it: the tool's job is there already.
HEAD = 'global:\n  scrape_interval: 15s\n\nscrape_configs:\n  - job_name: "prometheus"\n' \
       '    static_configs:\n      - targets: ["localhost:9090"]\n' + world.NODES_JOB

# (configuration, what it becomes); None: left as it is.
RULE_FILES = {
    "missing": (HEAD, HEAD + "\nrule_files:\n" + RULE_ITEM),
    "empty key with comments": ("rule_files:\n  # - \"first_rules.yml\"\n\n" + HEAD,
                                "rule_files:\n  # - \"first_rules.yml\"\n" + RULE_ITEM + "\n" + HEAD),
    "null": ("rule_files: ~\n" + HEAD, "rule_files:\n" + RULE_ITEM + HEAD),
    "empty flow list": ("rule_files: []\n" + HEAD, "rule_files:\n" + RULE_ITEM + HEAD),
    "the administrator's items": ("rule_files:\n  - own.rules.yml # mine\n" + HEAD,
                                  "rule_files:\n  - own.rules.yml # mine\n" + RULE_ITEM + HEAD),
    "listed already": (f"rule_files:\n  - {RULES}\n" + HEAD, None),
    "listed relative to the configuration": ("rule_files: [tavi-monitoring.rules.yml]\n" + HEAD, None),
    "matched by a pattern": ("rule_files: ['/etc/prometheus/*.rules.yml']\n" + HEAD, None),
}


@pytest.mark.parametrize("case", RULE_FILES, ids=lambda c: c.replace(" ", "-"))
def test_rule_files_placement(sb, case):
    before, after = RULE_FILES[case]
    world.prometheus(sb, before)
    sb.write("/etc/prometheus/own.rules.yml", "groups: []\n")
    r = configure(sb)
    assert r.returncode == 0, r.stdout + r.stderr
    assert sb.read(CONF) == (after or before)
    assert_accepted(sb)
    p = promtool("check", "rules", str(sb.path(RULES)))
    assert p.returncode == 0 and "SUCCESS: 22 rules found" in p.stdout, p.stdout + p.stderr
    assert "alert rules: 22" in r.plain
    assert "Alertmanager is not installed: alerts are evaluated but not delivered; " \
           "the package prometheus-alertmanager delivers them" in r.plain


SPELLINGS = ["./tavi-monitoring.rules.yml", "//etc//prometheus//tavi-monitoring.rules.yml",
             "../prometheus/tavi-monitoring.rules.yml", "/etc/prometheus/*.rules.yml", "tavi-*.rules.yml"]


# Whatever spelling names the rule file, the run finds it listed, and promtool checks the new
# rules, not the broken old ones, beside the administrator's own that a pattern loads too.
@pytest.mark.parametrize("spelling", SPELLINGS)
def test_every_spelling_of_the_rule_file_is_found_and_the_new_rules_checked(sb, spelling):
    text = f"rule_files:\n  - '{spelling}'\n" + HEAD
    world.prometheus(sb, text)
    sb.write(RULES, "groups: [broken\n")
    sb.write("/etc/prometheus/own.rules.yml", "groups: []\n")
    r = configure(sb)
    assert r.returncode == 0, r.stdout + r.stderr
    assert sb.read(CONF) == text
    assert sb.read(RULES).startswith("# Written by tavi-monitoring")
    assert_accepted(sb)
    assert sorted(p.name for p in sb.path("/etc/prometheus").iterdir()) == [
        "own.rules.yml", "prometheus.yml", "tavi-monitoring.rules.yml"]


@pytest.mark.parametrize("pattern", ["/etc/prometheus/*", "*.yml", "/etc/prometheus/.*", "tavi-*.yml"])
def test_a_pattern_that_would_load_another_file_of_the_tool_is_exit_9(sb, pattern):
    text = f"rule_files:\n  - '{pattern}'\n" + HEAD
    world.prometheus(sb, text)
    r = configure(sb)
    assert r.returncode == 9, r.stdout + r.stderr
    assert f'the rule_files entry "{pattern}" would load' in r.plain
    assert sb.read(CONF) == text and not sb.exists(RULES)
    assert sb.systemctl_actions() == []


def test_rule_files_as_a_flow_list_with_items_is_exit_9_with_nothing_written(sb):
    text = 'rule_files: ["own.rules.yml"]\n' + HEAD
    world.prometheus(sb, text)
    sb.write("/etc/prometheus/own.rules.yml", "groups: []\n")
    r = configure(sb)
    assert r.returncode == 9, r.stdout + r.stderr
    assert f"making file: {CONF}" in r.plain
    assert sb.read(CONF) == text and not sb.exists(RULES)
    assert sb.systemctl_actions() == []


def test_the_rule_file_is_root_s_0644_and_written_only_when_it_changes(sb):
    world.prometheus(sb)
    assert configure(sb).returncode == 0
    st = sb.path(RULES).stat()
    assert (st.st_mode & 0o7777, st.st_uid) == (0o644, 0)
    first = sb.read(RULES)
    assert first.startswith("# Written by tavi-monitoring") and "  - name: tavi-monitoring\n" in first
    again = configure(sb)
    assert again.returncode == 0
    assert sb.read(RULES) == first and sb.path(RULES).stat().st_mtime == st.st_mtime
    assert sb.systemctl_actions() == ["reload prometheus"]  # the second run changes nothing


def test_a_rule_file_of_the_administrator_s_is_kept_before_it_is_replaced(sb):
    world.prometheus(sb)
    sb.write(RULES, "groups: []\n")
    r = configure(sb)
    assert r.returncode == 0, r.stdout + r.stderr
    kept = [p for p in sb.path(BACKUPS + "/etc/prometheus").iterdir() if p.name.startswith("tavi-monitoring.rules.yml.")]
    assert [p.read_text() for p in kept] == ["groups: []\n"]


@pytest.mark.parametrize("mode", ["-c", "-u"])
def test_a_rule_file_put_back_after_a_reload_that_kills_prometheus_has_its_owner_and_mode(sb, mode):
    world.prometheus(sb)
    sb.write(RULES, "groups: []\n", mode=0o600)
    os.chown(sb.path(RULES), 1234, 1234)
    sb.die_on("reload", "prometheus")
    r = sb.run(mode, "p", *SCAN)
    assert r.returncode == 21, r.stdout + r.stderr
    st = sb.path(RULES).stat()
    assert sb.read(RULES) == "groups: []\n"
    assert (st.st_mode & 0o7777, st.st_uid, st.st_gid) == (0o600, 1234, 1234)


def test_texts_in_the_administrator_s_language(sb, tmp_path):
    world.prometheus(sb)
    world.write_po(sb, "tavi-monitoring", {"Host {{ $labels.instance }} is down": "Узел {{ $labels.instance }} недоступен"})
    r = configure(sb, lang="ru_RU.UTF-8")
    assert r.returncode == 0, r.stdout + r.stderr
    rules = sb.read(RULES)
    assert 'summary: "Узел {{ $labels.instance }} недоступен"' in rules
    assert "- alert: NodeDown\n" in rules  # names and labels stay English
    assert promtool("check", "rules", str(sb.path(RULES))).returncode == 0


def test_a_rule_file_promtool_refuses_leaves_every_file_and_the_server(sb):
    # A translation that breaks the template language: Prometheus could not load the rules.
    world.prometheus(sb)
    sb.write(RULES, "groups: []\n")
    world.write_po(sb, "tavi-monitoring", {"Host {{ $labels.instance }} is down": "Узел {{ $labels.instance недоступен"})
    r = configure(sb, lang="ru_RU.UTF-8")
    assert r.returncode == 21, r.stdout + r.stderr
    # Checked with the configuration that lists them; promtool's words name the file as it will lie.
    assert f"promtool refused the configuration: {CONF}" in r.plain and f"{RULES}: " in r.plain
    assert ".tmp" not in r.plain
    assert sb.read(CONF) == world.DEFAULT_PROMETHEUS_YML and sb.read(RULES) == "groups: []\n"
    assert sb.systemctl_actions() == []
    assert sorted(p.name for p in sb.path("/etc/prometheus").iterdir()) == ["prometheus.yml", "tavi-monitoring.rules.yml"]


# ---- Alertmanager ----------------------------------------------------------------------------

DEFAULT_ALERTING = "alerting:\n  alertmanagers:\n    - static_configs:\n        - targets:\n" \
                   "          # - alertmanager:9093\n\n"
DEBIAN_ALERTING = "alerting:\n  alertmanagers:\n  - static_configs:\n    - targets: ['localhost:9093']\n\n"
BOTH_ADDED = 'ARGS="--cluster.listen-address= --web.listen-address=127.0.0.1:9093"\n'

# (alerting block, what it becomes); None: left as it is.
ALERTING = {
    "empty targets": (DEFAULT_ALERTING, DEFAULT_ALERTING[:-1] + OWN_ENTRY + "\n"),
    "null": ("alerting:\n\n", "alerting:\n  alertmanagers:\n" + OWN_ENTRY + "\n"),
    "Debian's entry for it": (DEBIAN_ALERTING, None),
    # Its target inside this entry would be asked over HTTPS below /am.
    "an entry with its own scheme and path": (
        "alerting:\n  alertmanagers:\n  - scheme: https\n    path_prefix: /am\n    static_configs:\n"
        "    - targets: []\n\n",
        "alerting:\n  alertmanagers:\n  - scheme: https\n    path_prefix: /am\n    static_configs:\n"
        "    - targets: []\n  - static_configs:\n      - targets: [\"127.0.0.1:9093\"]\n\n"),
    "an Alertmanager of the administrator's elsewhere": (
        "alerting:\n  alertmanagers:\n  - static_configs:\n    - targets: ['am.example:9093']\n\n",
        "alerting:\n  alertmanagers:\n  - static_configs:\n    - targets: ['am.example:9093']\n"
        "  - static_configs:\n      - targets: [\"127.0.0.1:9093\"]\n\n"),
}


@needs_alertmanager
@pytest.mark.parametrize("case", ALERTING, ids=lambda c: c.replace(" ", "-").replace("'", ""))
def test_alerting_placement_and_alertmanager_brought_up_on_loopback(sb, case):
    before, after = ALERTING[case]
    world.prometheus(sb, before + HEAD)
    alertmanager(sb)
    r, listens = listening(sb, "-c", "p", *SCAN)
    assert r.returncode == 0, r.stdout + r.stderr + sb.unit_log("prometheus-alertmanager")
    assert sb.read(CONF) == (after or before) + HEAD + "\nrule_files:\n" + RULE_ITEM
    assert_accepted(sb)
    # Gossip off for a lone server and the web interface on loopback, said and kept; then enabled
    # and started before Prometheus, and answering there only.
    assert sb.read(AM_DEFAULTS) == defaults(LOOPBACK_MARK + BOTH_ADDED)
    assert f"Alertmanager's cluster gossip is turned off: a lone local Alertmanager needs none: {AM_DEFAULTS}" in r.plain
    assert f"Alertmanager's web interface answers on loopback only: its API has no login: {AM_DEFAULTS}" in r.plain
    assert [p.read_text() for p in sb.path(BACKUPS + "/etc/default").iterdir()] == [defaults('ARGS=""\n')]
    assert sb.systemctl_actions() == ["enable prometheus-alertmanager", "start prometheus-alertmanager",
                                      "reload prometheus"]
    assert listens == ["127.0.0.1:9093"]
    assert "Alertmanager is not installed" not in r.plain


@needs_alertmanager
def test_alerting_as_a_flow_list_with_items_is_exit_9_and_alertmanager_stays_as_it_was(sb):
    text = "alerting:\n  alertmanagers: [{scheme: http}]\n" + HEAD
    world.prometheus(sb, text)
    alertmanager(sb)
    r = configure(sb)
    assert r.returncode == 9, r.stdout + r.stderr
    assert sb.read(CONF) == text and not sb.exists(RULES)
    assert sb.read(AM_DEFAULTS) == DEBIAN_DEFAULTS and sb.systemctl_actions() == []


@needs_alertmanager
def test_a_rule_file_of_the_administrator_s_promtool_refuses_leaves_alertmanager_as_it_was(sb):
    world.prometheus(sb, "rule_files:\n  - own.rules.yml\n" + HEAD)
    sb.write("/etc/prometheus/own.rules.yml", "groups:\n  - name: own\n    rules: [{alert: A, expr: 'up ==='}]\n")
    alertmanager(sb)
    r = configure(sb)
    assert r.returncode == 21, r.stdout + r.stderr
    assert f"promtool refused the configuration: {CONF}" in r.plain
    assert sb.read(AM_DEFAULTS) == DEBIAN_DEFAULTS and sb.systemctl_actions() == []
    assert sb.unit_state("prometheus-alertmanager") == (False, False)


# Clustering of the administrator's is left as it is; on the sandbox's network, which has no
# private address, such an Alertmanager dies at once: the run fails and takes everything back.
@needs_alertmanager
@pytest.mark.parametrize("args,kept", [
    ('ARGS="--cluster.peer=10.0.0.2:9094 --web.listen-address=127.0.0.1:9093"\n', "said"),
    ('ARGS="$EXTRA_ARGS"\n', "unreadable"),
])
def test_clustering_of_the_administrator_s_is_left_alone(sb, args, kept):
    world.prometheus(sb)
    alertmanager(sb, args)
    r = configure(sb, "-wait", "3s")
    assert r.returncode == 21, r.stdout + r.stderr
    assert "prometheus-alertmanager did not come up (systemctl start)" in r.plain
    assert sb.read(AM_DEFAULTS) == defaults(args) and "gossip is turned off" not in r.plain
    assert ("gossip is left as it is" in r.plain) == (kept == "unreadable")
    assert sb.systemctl_actions() == ["enable prometheus-alertmanager", "start prometheus-alertmanager",
                                      "stop prometheus-alertmanager", "disable prometheus-alertmanager"]
    assert sb.read(CONF) == world.DEFAULT_PROMETHEUS_YML and not sb.exists(RULES)


@pytest.mark.skipif(not shutil.which("amtool"), reason="needs amtool (prometheus-alertmanager)")
def test_an_alertmanager_configuration_amtool_refuses_is_exit_21_with_nothing_changed(sb):
    world.prometheus(sb)
    alertmanager(sb, config="route:\n  receiver: nobody\nreceivers: []\n")
    r = configure(sb)
    assert r.returncode == 21, r.stdout + r.stderr
    assert f"amtool refused the Alertmanager configuration: {AM_CONF}" in r.plain
    assert sb.read(CONF) == world.DEFAULT_PROMETHEUS_YML and not sb.exists(RULES)
    assert sb.read(AM_DEFAULTS) == DEBIAN_DEFAULTS and sb.systemctl_actions() == []


def test_a_masked_alertmanager_is_left_alone_and_prometheus_configured(sb):
    world.prometheus(sb)
    alertmanager(sb)
    sb.symlink("/etc/systemd/system/prometheus-alertmanager.service", "/dev/null")
    r = configure(sb)
    assert r.returncode == 0, r.stdout + r.stderr
    assert "Alertmanager is masked: it is left as it is, and alerts are not delivered: " \
           "/etc/systemd/system/prometheus-alertmanager.service" in r.plain
    assert sb.systemctl_actions() == ["reload prometheus"]
    assert sb.read(AM_DEFAULTS) == DEBIAN_DEFAULTS
    assert RULES in sb.read(CONF) and "9093" not in sb.read(CONF)


# ---- what the unit really starts --------------------------------------------------------------

@needs_alertmanager
def test_the_configuration_file_its_args_name_is_the_one_checked(sb):
    world.prometheus(sb)
    # The package's file is stale and refused; the one Alertmanager loads is good.
    alertmanager(sb, 'ARGS="--config.file=/etc/prometheus/am/am.yml"\n', config="route:\n  receiver: gone\n")
    sb.write("/etc/prometheus/am/am.yml", "route:\n  receiver: admin\nreceivers:\n  - name: admin\n")
    r = configure(sb)
    assert r.returncode == 0, r.stdout + r.stderr + sb.unit_log("prometheus-alertmanager")
    assert 'msg="Loading configuration file" file=/etc/prometheus/am/am.yml' in sb.unit_log("prometheus-alertmanager")


@needs_alertmanager
def test_a_drop_in_that_turns_gossip_off_gets_no_second_cluster_flag(sb):
    world.prometheus(sb)
    alertmanager(sb)
    sb.write(AM_DROP_IN, "[Service]\nExecStart=\nExecStart=/usr/bin/prometheus-alertmanager --cluster.listen-address= $ARGS\n")
    r, listens = listening(sb, "-c", "p", *SCAN)
    # A second --cluster.listen-address would make Alertmanager refuse to start.
    assert r.returncode == 0, r.stdout + r.stderr + sb.unit_log("prometheus-alertmanager")
    assert sb.read(AM_DEFAULTS) == defaults(LOOPBACK_MARK + 'ARGS="--web.listen-address=127.0.0.1:9093"\n')
    assert "cannot be repeated" not in sb.unit_log("prometheus-alertmanager")
    assert listens == ["127.0.0.1:9093"]


def test_a_drop_in_whose_start_line_passes_no_args_is_exit_21_naming_it(sb):
    world.prometheus(sb)
    alertmanager(sb)
    sb.write(AM_DROP_IN, "[Service]\nExecStart=\nExecStart=/usr/bin/prometheus-alertmanager --log.level=debug\n")
    r = configure(sb)
    assert r.returncode == 21, r.stdout + r.stderr
    assert "prometheus-alertmanager does not take $ARGS from an environment file: a change of ARGS would do nothing: " \
           + AM_DROP_IN in r.plain
    assert sb.read(AM_DEFAULTS) == DEBIAN_DEFAULTS and sb.systemctl_actions() == []
    assert sb.read(CONF) == world.DEFAULT_PROMETHEUS_YML and not sb.exists(RULES)


@needs_alertmanager
def test_a_listen_address_of_the_administrator_s_stays_and_is_the_one_named(sb):
    world.prometheus(sb)
    alertmanager(sb, 'ARGS="--web.listen-address=127.0.0.1:9193"\n')
    r, listens = listening(sb, "-c", "p", *SCAN)
    assert r.returncode == 0, r.stdout + r.stderr + sb.unit_log("prometheus-alertmanager")
    assert sb.read(AM_DEFAULTS) == defaults('ARGS="--web.listen-address=127.0.0.1:9193 --cluster.listen-address="\n')
    assert '- targets: ["127.0.0.1:9193"]' in sb.read(CONF)
    assert listens == ["127.0.0.1:9193"]


# ---- unconfigure -----------------------------------------------------------------------------

@needs_alertmanager
def test_unconfigure_takes_the_rules_the_target_and_the_loopback_address_away(sb):
    world.prometheus(sb)
    alertmanager(sb)
    assert configure(sb).returncode == 0
    assert RULES in sb.read(CONF) and "127.0.0.1:9093" in sb.read(CONF)
    sb.clear_calls()
    r, listens = listening(sb, "-u", "p")
    assert r.returncode == 0, r.stdout + r.stderr
    assert not sb.exists(RULES)
    text = sb.read(CONF)
    assert RULES not in text and "127.0.0.1:9093" not in text
    assert_accepted(sb)
    # Alertmanager keeps running, on every address again; the server takes the default configuration.
    assert sb.read(AM_DEFAULTS) == defaults('ARGS="--cluster.listen-address="\n')
    assert sb.systemctl_actions() == ["restart prometheus-alertmanager", "reload prometheus"]
    assert sb.unit_state("prometheus-alertmanager") == (True, True)
    assert listens == ["*:9093"]
