"""The tool's Debian package on a booted system without network: apt-get installs it with its
dependencies from the local repository, the installed tool configures all three sections, and a
purge takes the cache away but leaves the backups."""
import re

import layout as lay

CACHE = "/var/cache/tavi-monitoring"
BACKUPS = "/var/backups/tavi-monitoring"


def test_install_pulls_dependencies_and_installs_the_whole_package(system):
    # Debian's libraries of the program were not in the tree: apt took them from the repository.
    set_up = re.findall(r"^Setting up (\S+) ", system.install_output, re.M)
    assert "tavi-monitoring" in [p.split(":")[0] for p in set_up]
    assert {"libre2-9", "libicu72"} <= {p.split(":")[0] for p in set_up}, system.install_output
    status = system.run("dpkg-query -W -f='${Status} ${Version}' tavi-monitoring").stdout
    assert status.startswith("install ok installed ")
    assert system.run("command -v tavi-monitoring").stdout.strip() == lay.TOOL
    for path in ("/usr/share/man/man8/tavi-monitoring.8.gz",
                 "/usr/share/bash-completion/completions/tavi-monitoring"):
        assert system.exists(path), path


def test_installed_tool_configures_all_three_sections(system, grafana_fixtures):
    r = system.tool("-c", "npg", "-n", "127.0.0.1/32")
    assert r.returncode == 0, r.stdout + r.stderr
    for unit in ("node-exporter.service", "timer@getmetrics.timer", "prometheus.service", "grafana.service"):
        assert system.is_active(unit) == "active", unit
    config = system.read("/etc/prometheus/prometheus.yml")
    assert "localhost:9100" in config or "127.0.0.1:9100" in config
    assert system.exists("/var/lib/grafana/dashboards/DetailedNodesMetrics.json")


def test_purge_removes_the_cache_and_keeps_the_backups(system):
    for d in (CACHE, BACKUPS):
        system.run("mkdir -p %s/etc && echo kept > %s/etc/file" % (d, d))
    system.run("", argv=["apt-get", "purge", "-y", "tavi-monitoring"], env={"DEBIAN_FRONTEND": "noninteractive"})
    assert not system.exists(CACHE)
    assert system.read(BACKUPS + "/etc/file") == "kept\n"
    assert not system.exists(lay.TOOL)
    assert system.run("dpkg-query -W -f='${Status}' tavi-monitoring", check=False).stdout.strip() in (
        "", "unknown ok not-installed")
