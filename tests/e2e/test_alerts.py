"""Alerts end to end: the rule file, its place in rule_files, Debian's Alertmanager in alerting,
and unconfigure taking the tool's part away. The real promtool and amtool check every text.

Each run scans only the sandbox's own loopback, where nothing listens: no job is added, so
what changes in the configuration is the alerting part alone.
"""
import os
import shutil
import subprocess

import pytest

import world

CONF = "/etc/prometheus/prometheus.yml"
RULES = "/etc/prometheus/tavi-monitoring.rules.yml"
AM_CONF = "/etc/prometheus/alertmanager.yml"
AM_DEFAULTS = "/etc/default/prometheus-alertmanager"
AM_UNIT = "/lib/systemd/system/prometheus-alertmanager.service"
BACKUPS = "/var/backups/tavi-monitoring"
SCAN = ["-n", "127.0.0.1/32"]
RULE_ITEM = f'  - "{RULES}"\n'
TARGET_ITEM = '            - "localhost:9093"\n'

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


def alertmanager(sb, defaults='ARGS=""\n', config=None):
    """Debian's prometheus-alertmanager as installed: unit, defaults file and configuration."""
    sb.write(AM_UNIT, "[Service]\nEnvironmentFile=/etc/default/prometheus-alertmanager\n"
                      "ExecStart=/usr/bin/prometheus-alertmanager $ARGS\n")
    sb.write(AM_DEFAULTS, defaults)
    sb.write(AM_CONF, config or "route:\n  receiver: admin\nreceivers:\n  - name: admin\n")
    sb.set_unit("prometheus-alertmanager", enabled=False, active=False)


# ---- rule_files placement --------------------------------------------------------------------

HEAD = 'global:\n  scrape_interval: 15s\n\nscrape_configs:\n  - job_name: "prometheus"\n' \
       '    static_configs:\n      - targets: ["localhost:9090"]\n'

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
             "../prometheus/tavi-monitoring.rules.yml", "/etc/prometheus/*.rules.yml", "tavi-*.yml"]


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


@pytest.mark.parametrize("pattern", ["/etc/prometheus/*", "*.yml", "/etc/prometheus/.*"])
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
    assert f"{RULES}" in r.plain and "promtool" in r.plain
    assert sb.read(CONF) == world.DEFAULT_PROMETHEUS_YML and sb.read(RULES) == "groups: []\n"
    assert sb.systemctl_actions() == []
    assert sorted(p.name for p in sb.path("/etc/prometheus").iterdir()) == ["prometheus.yml", "tavi-monitoring.rules.yml"]


# ---- Alertmanager ----------------------------------------------------------------------------

DEFAULT_ALERTING = "alerting:\n  alertmanagers:\n    - static_configs:\n        - targets:\n" \
                   "          # - alertmanager:9093\n\n"

# (alerting block, what it becomes); None: left as it is.
ALERTING = {
    "empty targets": (DEFAULT_ALERTING, "alerting:\n  alertmanagers:\n    - static_configs:\n        - targets:\n"
                      + TARGET_ITEM + "          # - alertmanager:9093\n\n"),
    "null": ("alerting:\n\n", "alerting:\n  alertmanagers:\n    - static_configs:\n        - targets:\n"
             + TARGET_ITEM + "\n"),
    "an Alertmanager of the administrator's": (
        "alerting:\n  alertmanagers:\n  - static_configs:\n    - targets: ['am.example:9093']\n\n", None),
    "found by discovery": ("alerting:\n  alertmanagers:\n  - dns_sd_configs:\n    - names: [am.example]\n\n", None),
}


@pytest.mark.parametrize("case", ALERTING, ids=lambda c: c.replace(" ", "-"))
def test_alerting_placement_and_alertmanager_brought_up(sb, case):
    before, after = ALERTING[case]
    world.prometheus(sb, before + HEAD)
    alertmanager(sb)
    r = configure(sb)
    assert r.returncode == 0, r.stdout + r.stderr
    assert sb.read(CONF) == (after or before) + HEAD + "\nrule_files:\n" + RULE_ITEM
    assert_accepted(sb)
    # Gossip off for a lone server, said and kept; then enabled and started before Prometheus.
    assert sb.read(AM_DEFAULTS) == 'ARGS="--cluster.listen-address="\n'
    assert f"Alertmanager's cluster gossip is turned off: a lone local Alertmanager needs none: {AM_DEFAULTS}" in r.plain
    assert [p.read_text() for p in sb.path(BACKUPS + "/etc/default").iterdir()] == ['ARGS=""\n']
    assert sb.systemctl_actions() == ["enable prometheus-alertmanager", "start prometheus-alertmanager",
                                      "reload prometheus"]
    assert "Alertmanager is not installed" not in r.plain


def test_alerting_as_a_flow_list_with_items_is_exit_9(sb):
    text = "alerting:\n  alertmanagers: [{scheme: http}]\n" + HEAD
    world.prometheus(sb, text)
    alertmanager(sb)
    r = configure(sb)
    assert r.returncode == 9, r.stdout + r.stderr
    assert sb.read(CONF) == text and not sb.exists(RULES)


@pytest.mark.parametrize("args,kept", [
    ('ARGS="--cluster.peer=10.0.0.2:9094"\n', "said"),
    ('ARGS="$EXTRA_ARGS"\n', "unreadable"),
])
def test_clustering_of_the_administrator_s_is_left_alone(sb, args, kept):
    world.prometheus(sb)
    alertmanager(sb, defaults=args)
    r = configure(sb)
    assert r.returncode == 0, r.stdout + r.stderr
    assert sb.read(AM_DEFAULTS) == args and "gossip is turned off" not in r.plain
    assert ("gossip is left as it is" in r.plain) == (kept == "unreadable")


@pytest.mark.skipif(not shutil.which("amtool"), reason="needs amtool (prometheus-alertmanager)")
def test_an_alertmanager_configuration_amtool_refuses_is_exit_21_with_nothing_changed(sb):
    world.prometheus(sb)
    alertmanager(sb, config="route:\n  receiver: nobody\nreceivers: []\n")
    r = configure(sb)
    assert r.returncode == 21, r.stdout + r.stderr
    assert f"amtool refused the Alertmanager configuration: {AM_CONF}" in r.plain
    assert sb.read(CONF) == world.DEFAULT_PROMETHEUS_YML and not sb.exists(RULES)
    assert sb.read(AM_DEFAULTS) == 'ARGS=""\n' and sb.systemctl_actions() == []


# ---- unconfigure -----------------------------------------------------------------------------

def test_unconfigure_takes_the_rules_and_the_alertmanager_target_away(sb):
    world.prometheus(sb)
    alertmanager(sb)
    assert configure(sb).returncode == 0
    assert RULES in sb.read(CONF) and "localhost:9093" in sb.read(CONF)
    sb.clear_calls()
    r = sb.run("-u", "p")
    assert r.returncode == 0, r.stdout + r.stderr
    assert not sb.exists(RULES)
    text = sb.read(CONF)
    assert RULES not in text and "localhost:9093" not in text
    assert_accepted(sb)
    # Alertmanager keeps running; the server takes the default configuration.
    assert sb.systemctl_actions() == ["reload prometheus"]
    assert sb.unit_state("prometheus-alertmanager") == (True, True)
