"""-c p and -u p against a real systemd and a real Prometheus scraping the local exporter."""
import json

from container import wait_for

CONFIG = "/etc/prometheus/prometheus.yml"
TARGETS = "/etc/prometheus/tavi-monitoring.targets.yml"
# Debian's configuration scrapes localhost:9100 already; another loopback address reaches the
# same exporter, which listens on all of them, as a new host.
LOCAL_TARGET = "127.0.0.2:9100"
SCAN = ("-n", "127.0.0.2/32")


def targets(system):
    r = system.run("curl --silent --max-time 5 http://127.0.0.1:9090/api/v1/targets", check=False)
    try:
        return json.loads(r.stdout)["data"]["activeTargets"]
    except (ValueError, KeyError, TypeError):
        return None


def target_up(system, address):
    for t in targets(system) or []:
        if t["labels"].get("instance") == address and t["health"] == "up":
            return t
    return None


def reloaded_cleanly(system, pid):
    """Prometheus runs as the same process, which took the new configuration by a reload."""
    assert system.is_active("prometheus.service") == "active"
    assert system.show("prometheus.service", "MainPID") == pid
    assert system.show("prometheus.service", "NRestarts") == "0"


def running_pid(system):
    wait_for("prometheus to run", lambda: system.is_active("prometheus.service") == "active", timeout=30)
    return system.show("prometheus.service", "MainPID")


def test_debian_configuration_already_scrapes_the_local_exporter(system):
    debian = system.read(CONFIG)
    r = system.tool("-ll", "debug", "-c", "p", "-n", "127.0.0.1/32")
    assert r.returncode == 0, r.stdout + r.stderr
    assert "already exist: 127.0.0.1" in r.stdout
    # Only the tool's rule file is listed and its job of the discovery file added; Debian's
    # Alertmanager target stays the one.
    item = '  # - "second_rules.yml"\n'
    listed = debian.replace(item, item + '  - "/etc/prometheus/tavi-monitoring.rules.yml"\n')
    config = system.read(CONFIG)
    assert config.startswith(listed), config
    assert config[len(listed):].lstrip("\n").startswith('  - job_name: "tavi-nodes"\n'), config


def test_configure_adds_local_exporter_and_prometheus_scrapes_it(system):
    pid = running_pid(system)
    r = system.tool("-c", "p", *SCAN)
    assert r.returncode == 0, r.stdout + r.stderr

    config = system.read(CONFIG)
    targets = system.read(TARGETS)
    assert '- job_name: "tavi-nodes"\n' in config
    assert targets.count('targets: ["%s"]' % LOCAL_TARGET) == 1
    # Debian's configuration holds a job "node" for localhost:9100; the new host's group names another.
    assert '    job: "node_2"\n' in targets
    system.run("promtool check config %s" % CONFIG)
    reloaded_cleanly(system, pid)

    up = wait_for("Prometheus to report %s up" % LOCAL_TARGET, lambda: target_up(system, LOCAL_TARGET),
                  timeout=60, interval=1)
    assert up["labels"]["job"] == "node_2"
    assert up["scrapeUrl"] == "http://%s/metrics" % LOCAL_TARGET

    # A second run finds the host present and adds nothing.
    assert system.tool("-c", "p", *SCAN).returncode == 0
    assert system.read(CONFIG) == config and system.read(TARGETS) == targets


def test_unconfigure_restores_default_configuration(system):
    assert system.tool("-c", "p", *SCAN).returncode == 0
    wait_for("the node job to be loaded", lambda: target_up(system, LOCAL_TARGET), timeout=60, interval=1)
    pid = running_pid(system)

    r = system.tool("-u", "p")
    assert r.returncode == 0, r.stdout + r.stderr

    config = system.read(CONFIG)
    assert "node_" not in config and LOCAL_TARGET not in config
    system.run("promtool check config %s" % CONFIG)
    reloaded_cleanly(system, pid)
    # Only Prometheus scrapes itself now, and it answers.
    jobs = wait_for("the default configuration to be loaded and scraped",
                    lambda: [t for t in targets(system) or [] if t["health"] == "up"], timeout=60, interval=1)
    assert [t["labels"]["job"] for t in jobs] == ["prometheus"]
    assert [t["labels"]["job"] for t in targets(system)] == ["prometheus"]
