"""The booted test system itself: what every other system test relies on."""
import pytest

import layout as lay


@pytest.fixture(scope="module")
def system(unchanged_system):
    """Both tests only look: they share one boot."""
    return unchanged_system


def test_system_boots_with_the_tavi_layout(system):
    assert system.state in ("running", "degraded")
    # Only loopback exists, so nothing the system does can reach another network.
    links = system.run("tail -n +3 /proc/net/dev | cut -d: -f1 | tr -d ' '").stdout.split()
    assert links == ["lo"]

    # Debian's exporter is masked; the Tavi-named unit runs the same binary on port 9100.
    assert system.is_enabled("prometheus-node-exporter.service") == "masked"
    assert system.is_active("node-exporter.service") == "active"
    assert system.run("command -v node-exporter").stdout.strip() == "/usr/local/bin/node-exporter"
    metrics = system.run("curl --silent --max-time 5 http://127.0.0.1:9100/metrics").stdout
    assert "node_exporter_build_info" in metrics

    # Prometheus runs under Debian's unit once user namespacing is off.
    assert system.is_active("prometheus.service") == "active"
    assert system.show("prometheus.service", "PrivateUsers") == "no"

    # Grafana's stand-in is installed but neither enabled nor running before the tool runs.
    assert system.is_enabled("grafana.service") == "disabled"
    assert system.is_active("grafana.service") == "inactive"


def test_tool_runs_inside_with_its_libraries_and_catalogue(system, grafana_fixtures):
    r = system.tool("-version")
    assert r.returncode == 0, r.stderr
    assert r.stdout.startswith("tavi-monitoring, версия ")
    missing = system.run("ldd %s | grep 'not found' || true" % lay.TOOL).stdout
    assert missing == ""

    # The machine has no internet: the tool's curl answers the catalogue from the fixture.
    path = lay.STUB_BIN + ":" + "/usr/bin:/bin"
    got = system.run("curl --fail --silent https://catalogue.invalid%s | jq -r .title" % lay.CATALOGUE_PATH,
                     env={"PATH": path}).stdout.strip()
    expected = system.run("jq -r .title %s/node-exporter-full-1860.json" % lay.FIXTURE_DIR).stdout.strip()
    assert got == expected and got
