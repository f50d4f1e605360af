"""-c g and -u g against a real systemd, with Grafana's packaged unit over a stand-in server."""
import json

import pytest

from container import wait_for
import layout as lay

PROVISIONING = ("/etc/grafana/provisioning/datasources/tavi.yaml", "/etc/grafana/provisioning/dashboards/tavi.yaml")
DASHBOARDS = "/var/lib/grafana/dashboards/"
HOME = lay.GRAFANA_HOME + "/public/"


@pytest.fixture
def configured(system, grafana_fixtures):
    r = system.tool("-c", "g")
    assert r.returncode == 0, r.stdout + r.stderr
    return system


def test_configure_starts_grafana_on_its_new_files(configured):
    system = configured
    assert system.is_enabled("grafana.service") == "enabled"
    assert system.is_active("grafana.service") == "active"
    for f in PROVISIONING:
        assert system.exists(f), f
    # Grafana gets its provisioning directory; the one above, with grafana.ini, stays root's.
    assert system.run("stat -c %U /etc/grafana /etc/grafana/provisioning "
                      "/etc/grafana/provisioning/datasources/tavi.yaml").stdout.split() == ["root", "grafana", "grafana"]

    detailed = json.loads(system.read(DASHBOARDS + "DetailedNodesMetrics.json"))
    catalogue = json.loads(system.read(lay.FIXTURE_DIR + "/node-exporter-full-1860.json"))
    assert detailed["title"] == catalogue["title"]
    assert detailed["panels"][0]["id"] == 317
    assert len(detailed["panels"]) == len(catalogue["panels"]) + 5
    json.loads(system.read(DASHBOARDS + "AveragedNodesMetrics.json"))
    assert not [n for n in system.run("ls /tmp").stdout.split() if n.startswith("assets.")]

    # The server was started after its files were in place, so it loaded them.
    def loaded_dashboards():
        journal = system.journal("grafana.service")
        return journal if "loads " + DASHBOARDS + "DetailedNodesMetrics.json" in journal else None

    journal = wait_for("the stand-in's start lines", loaded_dashboards, timeout=10)
    for f in PROVISIONING:
        assert "loads " + f in journal

    # Configuring again changes no file, so the running server is left alone.
    before = system.show("grafana.service", "MainPID")
    assert system.tool("-c", "g").returncode == 0
    assert system.is_active("grafana.service") == "active"
    assert system.show("grafana.service", "MainPID") == before


def test_configure_brands_the_web_interface(configured):
    system = configured
    app, footer, vendor = (system.read(HOME + "build/" + n) for n in lay.bundle_names())
    assert 'AppTitle="Quellon"' in app and 'AppTitle="Grafana"' not in app
    assert '"Welcome to the Monitoring System Tavi"' in app and "Welcome to Grafana" not in app
    assert "target:" not in footer and footer.endswith("function F(){return[]}\n")
    assert vendor == lay.BUNDLES["vendor.77aa.js"]
    assert "Loading Monitoring System Tavi" in system.read(HOME + "views/index.html")
    assert system.run("cmp %s/logo-64.png %simg/fav32.png" % (lay.VENDOR_LOGOS, HOME)).returncode == 0

    home = system.read(HOME + "dashboards/home.json")
    assert home.count("\n") == 1
    assert "news" not in [p["type"] for p in json.loads(home)["panels"]]


def test_unconfigure_stops_grafana_and_removes_its_files(configured):
    system = configured
    r = system.tool("-u", "g")
    assert r.returncode == 0, r.stdout + r.stderr

    assert system.is_enabled("grafana.service") == "disabled"
    assert system.is_active("grafana.service") == "inactive"
    for f in PROVISIONING + (DASHBOARDS + "DetailedNodesMetrics.json", DASHBOARDS + "TaviNodesMetrics.json"):
        assert not system.exists(f), f
    assert system.exists(DASHBOARDS + "AveragedNodesMetrics.json")
    # Grafana's web files are Grafana's again, byte for byte.
    for name, text in lay.BUNDLES.items():
        assert system.read(HOME + "build/" + name) == text, name
    assert system.read(HOME + "views/index.html") == lay.INDEX_HTML
