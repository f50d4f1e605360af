"""The Grafana section, end to end: `-c g` and `-u g` against Grafana's packaged unit and
environment file, the public catalogue dashboard served by a curl stand-in, and real jq, tar,
xz, base64 and chown."""
import copy
import json
import os
import re
import subprocess
import tarfile
import io
import base64
import lzma
from pathlib import Path

import pytest

import world
from sandbox import binary, fixtures_dir, source_dir

UNIT = "/lib/systemd/system/grafana.service"
ENV = "/etc/default/grafana-server"
SERVICE = "grafana.service"
DASH = "/var/lib/grafana/dashboards"
DETAILED = f"{DASH}/DetailedNodesMetrics.json"
AVERAGED = f"{DASH}/AveragedNodesMetrics.json"
PROV = "/etc/grafana/provisioning"
CATALOGUE = fixtures_dir() / "node-exporter-full-1860.json"

DMI, WARN, USERS, PROC, DEVICES = 317, 332, 326, 322, 324
# The ids the catalogue dashboard uses too, and what the merge gives them: the next above the
# highest id of the merged dashboard (343), in panel order.
RENUMBERED = {40: 344, 322: 345}
CACHE = world.CACHE
ADDRESS = world.CATALOGUE_ADDRESS
MEMBERS = ["Active_System_Process.json", "AveragedNodesMetrics.json", "DMI_info.json", "List_Devices.json",
           "Users.json", "Warnings_n_Errors.json", "header.json", "header_big.json"]

CONFIGURE_LABELS = [": GRAFANA", ": GF setenvironment", ": GF source dashboard", ": GF unpack assets",
                    ": GF create yaml files",
                    ": GF create dashboard", ": GF merge", ": GF translate", ": GF customize",
                    ": GF Latest from the blog remove", ": GF systemd on"]

DATASOURCE_YAML = ("\napiVersion: 1\n\ndatasources:\n  - name: 'Prometheus'\n    type: prometheus\n"
                   "    access: proxy\n    url: http://localhost:9090\n    version: 1\n    editable: true\n\n")


@pytest.fixture
def catalogue():
    return json.loads(CATALOGUE.read_text())


@pytest.fixture
def host(sb, catalogue):
    """Grafana installed as packaged, with web files and desktop images, and the catalogue reachable."""
    world.grafana(sb)
    return sb


def labels(result):
    return [m.group(1) for m in re.finditer(r"entering to section(: .*)$", result.plain, re.M)]


def lines_at(result, level):
    return [l.split(" - ", 1)[1] for l in result.plain.splitlines() if f"[ {level} ] - " in l]


def assets_dirs(sb):
    return sorted(p.name for p in sb.path("/tmp").iterdir() if p.name.startswith("assets."))



def owner(path):
    st = path.stat()
    return st.st_uid, st.st_gid


def source_file(sb, name, doc):
    """A source dashboard of our own, served by the curl stand-in instead of the catalogue's."""
    p = sb.root / name
    p.write_text(json.dumps(doc, indent=2))
    world.catalogue_curl(sb, source=p)


def expected_panels(src_panels, proc=PROC):
    """What the merge makes of the source's top-level panels: (id, y) in order; proc is the
    processes row's id in the merged dashboard."""
    def moved(p, by):
        return p["id"], (p.get("gridPos", {}).get("y") or 0) + by
    return ([(DMI, 0)] + [moved(p, 4) for p in src_panels[:12]]
            + [(WARN, 8), (USERS, 9), (proc, 10), (DEVICES, 11)] + [moved(p, 8) for p in src_panels[12:]])


def carried_variables(panels):
    """Template variables named by the carried panels' queries and data sources."""
    carried = [p for p in panels if p["id"] in (DMI, WARN, USERS, RENUMBERED[PROC], DEVICES)]
    return set(re.findall(r"\$\{?(\w+)", json.dumps(carried)))


# ---- configure --------------------------------------------------------------------------------

def test_configure_on_packaged_grafana(host, catalogue):
    sb = host
    r = sb.run("-c", "g", "-ll", "trace")
    assert r.returncode == 0, r.stdout + r.stderr
    assert labels(r) == CONFIGURE_LABELS

    # The packaged environment file has no PROVISIONING_CFG_DIR: its default, with a warn line.
    assert lines_at(r, "WARN") == [
        "missing or empty in EnvironmentFile, default used: PROVISIONING_CFG_DIR=/etc/grafana/provisioning"]
    assert "parsing EnvironmentFile/etc/default/grafana-server" in lines_at(r, "INFO")

    assert sb.read(f"{PROV}/datasources/tavi.yaml") == DATASOURCE_YAML
    provider = sb.read(f"{PROV}/dashboards/tavi.yaml")
    assert provider.startswith("\napiVersion: 1\n\nproviders:\n") and provider.endswith("\n\n")
    assert "      path: /var/lib/grafana/dashboards\n" in provider

    # Grafana gets its provisioning directory, not the one above it that holds grafana.ini.
    ids = world.grafana_ids(sb)
    assert owner(sb.path(PROV)) == ids and owner(sb.path("/etc/grafana")) == (0, 0)
    assert owner(sb.path(f"{PROV}/dashboards/tavi.yaml")) == ids
    assert owner(sb.path("/var/lib/grafana")) == ids
    assert owner(sb.path(DETAILED)) == ids

    assert sb.read(AVERAGED) == (source_dir() / "assets" / "AveragedNodesMetrics.json").read_text()
    assert sb.systemctl_actions() == [f"enable {SERVICE}", f"start {SERVICE}"]
    # The started Grafana is watched until it is up.
    assert f"show -p ActiveState,SubState,Result,NRestarts {SERVICE}" in sb.systemctl_calls()
    assert assets_dirs(sb) == []

    # The detailed dashboard: valid JSON, the carried panels spliced in where they belong.
    text = sb.read(DETAILED)
    out = json.loads(text)
    src = catalogue["panels"]
    assert [(p["id"], p["gridPos"]["y"]) for p in out["panels"]] == expected_panels(src, RENUMBERED[PROC])
    assert {k: v for k, v in out.items() if k != "panels"} == {k: v for k, v in catalogue.items() if k != "panels"}
    by_id = {p["id"]: p for p in out["panels"]}
    for s in src:
        want = copy.deepcopy(s)
        if s["type"] == "gauge":
            want.setdefault("fieldConfig", {}).setdefault("defaults", {})["decimals"] = 1
        # Apart from y and a top-level gauge's decimals, every panel (rows with their inner panels) is the source's.
        o = by_id[s["id"]]
        assert o == dict(want, gridPos=dict(s["gridPos"], y=o["gridPos"]["y"]))
    names = {v["name"] for v in out["templating"]["list"]}
    assert {"node", "job", "DS_PROMETHEUS"} <= carried_variables(out["panels"]) <= names
    # Without a dashboard catalogue the translation changes nothing: jq's text plus one newline.
    assert text == json.dumps(out, indent=2, ensure_ascii=False) + "\n\n"

    # The download is kept for the next runs: the catalogue's bytes, root's, readable by all.
    assert world.downloads(sb) == [ADDRESS]
    assert sb.path(CACHE).read_bytes() == CATALOGUE.read_bytes()
    st = sb.path(CACHE).stat()
    assert (st.st_mode & 0o777, st.st_uid, st.st_gid) == (0o644, 0, 0)
    assert f"cached the dashboard: {CACHE}" in lines_at(r, "INFO")

def test_configure_twice_leaves_a_running_grafana_alone_and_no_assets(host):
    sb = host
    first = sb.run("-c", "g", "-ll", "debug")
    assert first.returncode == 0, first.stdout + first.stderr
    paths = (f"{PROV}/datasources/tavi.yaml", f"{PROV}/dashboards/tavi.yaml", AVERAGED, DETAILED)
    old = 1_500_000_000
    for p in paths:
        os.utime(sb.path(p), (old, old))
    files = {p: (sb.read(p), old) for p in paths}
    sb.clear_calls()
    second = sb.run("-c", "g", "-ll", "debug")
    assert second.returncode == 0, second.stdout + second.stderr
    # Same content: not written again, so the times stay too.
    assert {p: (sb.read(p), sb.path(p).stat().st_mtime) for p in paths} == files
    assert sorted(p.name for p in sb.path(DASH).iterdir()) == ["AveragedNodesMetrics.json",
                                                               "DetailedNodesMetrics.json"]
    # Nothing Grafana reads changed: the running Grafana is not restarted. The catalogue
    # dashboard came from the kept copy.
    assert sb.systemctl_actions() == []
    assert world.downloads(sb) == [ADDRESS]
    assert f"using the cached dashboard: {CACHE}" in lines_at(second, "INFO")
    removed = [l for r in (first, second) for l in lines_at(r, "DEBUG") if l.startswith("remove dir: ")]
    assert len(removed) == 2 and removed[0] != removed[1]
    assert all(re.fullmatch(r"remove dir: /tmp/assets\.[0-9a-f]{12}", l) for l in removed)
    assert assets_dirs(sb) == []


def test_configure_replaces_an_earlier_averaged_dashboard(host):
    sb = host
    sb.write(AVERAGED, "{}\n")
    assert sb.run("-c", "g").returncode == 0
    assert sb.read(AVERAGED) == (source_dir() / "assets" / "AveragedNodesMetrics.json").read_text()


def test_configure_and_unconfigure_together_only_configures(host):
    sb = host
    r = sb.run("-c", "g", "-u", "g", "-ll", "trace")
    assert r.returncode == 0, r.stdout + r.stderr
    assert labels(r) == CONFIGURE_LABELS
    assert sb.exists(DETAILED) and sb.exists(f"{PROV}/dashboards/tavi.yaml")
    assert sb.unit_state(SERVICE) == (True, True)


# ---- merge edges --------------------------------------------------------------------------------

def small_source(n, **extra):
    panels = [{"id": 1000 + i, "type": "timeseries", "title": f"A{i}", "gridPos": {"h": 1, "w": 24, "x": 0, "y": i}}
              for i in range(n)]
    return dict({"title": "small", "uid": "small", "panels": panels,
                 "templating": {"list": [{"name": "DS_PROMETHEUS"}, {"name": "job"}, {"name": "node"}]}}, **extra)


def with_edges(doc):
    p = doc["panels"]
    p[0] = {"id": 1000, "type": "gauge", "title": "no fieldConfig, no y", "gridPos": {"h": 4, "w": 3, "x": 0}}
    p[1]["fieldConfig"] = {"defaults": {"decimals": 3}}  # not a gauge: keeps its decimals
    p[2] = {"id": 1002, "type": "row", "collapsed": True, "title": "row", "gridPos": {"h": 1, "w": 24, "x": 0, "y": 2},
            "panels": [{"id": 1099, "type": "gauge", "title": "nested", "fieldConfig": {"defaults": {"decimals": 0}},
                        "gridPos": {"h": 4, "w": 3, "x": 0, "y": 3}}]}
    p[-1] = {"id": 1000 + len(p) - 1, "type": "stat", "title": "late, no y", "gridPos": {"h": 2, "w": 2, "x": 0}}
    return doc


@pytest.mark.parametrize("n", [5, 12, 20])
def test_merge_places_panels_for_any_source_size(sb, n):
    world.grafana(sb)
    src = with_edges(small_source(n))
    source_file(sb, "source.json", src)
    r = sb.run("-c", "g")
    assert r.returncode == 0, r.stdout + r.stderr
    out = json.loads(sb.read(DETAILED))
    got = [(p["id"], p["gridPos"]["y"]) for p in out["panels"]]
    assert got == expected_panels(src["panels"])  # no id of the source is a carried one
    assert len(got) == n + 5
    by_id = {p["id"]: p for p in out["panels"]}
    assert by_id[1000]["fieldConfig"] == {"defaults": {"decimals": 1}}
    assert by_id[1000]["gridPos"] == {"h": 4, "w": 3, "x": 0, "y": 4}
    assert by_id[1001]["fieldConfig"] == {"defaults": {"decimals": 3}}
    assert by_id[1002]["panels"] == src["panels"][2]["panels"]
    assert by_id[1000 + n - 1]["gridPos"]["y"] == (4 if n <= 12 else 8)
    assert out["title"] == "small" and out["templating"] == src["templating"]


OFFLINE = f"on a host without internet access, put the dashboard there, downloaded on a machine that can: {CACHE}"


@pytest.mark.parametrize("served, error, details", [
    (None, f"download: {ADDRESS} [ exit status 22 ]", ["curl: (22) The requested URL returned error: 503", OFFLINE]),
    # An error page served with status 200 is no dashboard.
    ("<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>\n", f"not a dashboard: {ADDRESS} [ not JSON ]",
     [OFFLINE]),
    ('{"dashboard": {"panels": []}}', f"not a dashboard: {ADDRESS} [ no panels array ]", [OFFLINE]),
], ids=["fails", "error-page", "wrapped"])
def test_a_download_that_is_no_dashboard_changes_nothing(host, served, error, details):
    sb = host
    sb.write(DETAILED, '{"title": "from an earlier run"}\n')
    if served is None:
        world.catalogue_curl(sb, fail=True)
    else:
        page = sb.root / "served.html"
        page.write_text(served)
        world.catalogue_curl(sb, source=page)
    r = sb.run("-c", "g", "-ll", "trace")
    assert r.returncode == 21, r.stdout + r.stderr
    assert lines_at(r, "ERROR") == [error] + details
    assert labels(r)[-1] == ": GF source dashboard"
    # Nothing of the section was done: the earlier dashboard stays, nothing is kept.
    assert sb.read(DETAILED) == '{"title": "from an earlier run"}\n'
    assert sorted(p.name for p in sb.path(DASH).iterdir()) == ["DetailedNodesMetrics.json"]
    assert not sb.exists(PROV) and not sb.exists(CACHE)
    assert list(sb.path("/tmp").iterdir()) == []
    assert sb.systemctl_calls() == []


def test_offline_run_uses_the_kept_copy(host, catalogue):
    """An air-gapped host: the administrator put the file in place; nothing is downloaded."""
    sb = host
    world.catalogue_curl(sb, fail=True)
    sb.write(CACHE, CATALOGUE.read_bytes())
    old = 1_500_000_000
    os.utime(sb.path(CACHE), (old, old))
    r = sb.run("-c", "g", "-ll", "debug")
    assert r.returncode == 0, r.stdout + r.stderr
    assert world.downloads(sb) == []
    assert f"using the cached dashboard: {CACHE}" in lines_at(r, "INFO")
    out = json.loads(sb.read(DETAILED))
    assert [(p["id"], p["gridPos"]["y"]) for p in out["panels"]] == expected_panels(catalogue["panels"],
                                                                                   RENUMBERED[PROC])
    assert sb.path(CACHE).read_bytes() == CATALOGUE.read_bytes() and sb.path(CACHE).stat().st_mtime == old
    # Unconfigure leaves the kept copy alone.
    assert sb.run("-u", "g").returncode == 0
    assert sb.path(CACHE).read_bytes() == CATALOGUE.read_bytes() and sb.path(CACHE).stat().st_mtime == old


def panel_ids(panels):
    return [i for p in panels for i in [p.get("id")] + panel_ids(p.get("panels") or [])]


def test_panel_ids_are_unique_on_the_real_dashboard(host, catalogue):
    sb = host
    r = sb.run("-c", "g", "-ll", "debug")
    assert r.returncode == 0, r.stdout + r.stderr
    out = json.loads(sb.read(DETAILED))
    ids = panel_ids(out["panels"])
    assert len(ids) == len(set(ids)) == len(panel_ids(catalogue["panels"])) + 14
    # The catalogue's ids stay where they were: every panel of the catalogue under its own id.
    def by_id(panels):
        return {p["id"]: p for p in panels for p in [p] + (p.get("panels") or [])}
    merged = by_id(out["panels"])
    for i, p in by_id(catalogue["panels"]).items():
        assert merged[i]["title"] == p["title"] and merged[i]["type"] == p["type"], i
    warn = next(p for p in out["panels"] if p["id"] == WARN)
    assert [p["id"] for p in warn["panels"]] == [RENUMBERED[40]]
    proc = next(p for p in out["panels"] if p["title"] == "Установленное и активное ПО")
    assert proc["id"] == RENUMBERED[PROC]
    assert [l for l in lines_at(r, "DEBUG") if l.startswith("panel id taken")] == [
        "panel id taken, the carried panel renumbered: 40 -> 344",
        "panel id taken, the carried panel renumbered: 322 -> 345"]


# ---- translation ---------------------------------------------------------------------------------

def legend_formats(node):
    if isinstance(node, dict):
        own = [node["legendFormat"]] if "legendFormat" in node else []
        return own + [x for v in node.values() for x in legend_formats(v)]
    if isinstance(node, list):
        return [x for v in node for x in legend_formats(v)]
    return []


def own_catalogue(sb):
    world.write_po(sb, "tavi-monitoring", {"entering to section": "вход в раздел",
                                           "remove dir": "удалён каталог"})


def jq_valid(path):
    p = subprocess.run(["jq", "-e", "type == \"object\"", str(path)], capture_output=True, text=True)
    assert p.returncode == 0, p.stderr


# The catalogue holds plain text: a dashboard text is looked up decoded, and its translation
# goes in escaped for JSON, whatever quotes, backslashes or line ends it holds. Both dashboards.
def test_translation_through_the_dashboard_catalogue(host, catalogue):
    sb = host
    assert sb.run("-c", "g").returncode == 0
    plain = sb.read(DETAILED)
    plain_averaged = sb.read(AVERAGED)

    dynamic = next(t for t in legend_formats(json.loads(plain)) if 'Dynamic is "-1"' in t)
    world.write_po(sb, "node-exporter-full", {
        "CPU Busy": 'Загрузка "ЦП"',
        "Busy state of all CPU cores together": "Занятость всех ядер: $1 ${node} $& \\1",
        dynamic: 'Предел соединений (динамический "-1")',
        "Информация DMI": "DMI information",
        "time_series": "never asked: not a title, description or legend",
        "Average temperature in the hospital": "Средняя температура\n</script> по больнице",
    })
    own_catalogue(sb)
    r = sb.run("-c", "g", "-ll", "trace", lang="ru_RU.UTF-8")
    assert r.returncode == 0, r.stdout + r.stderr
    text = sb.read(DETAILED)
    jq_valid(sb.path(DETAILED))
    out = json.loads(text)

    by_id = {p["id"]: p for p in out["panels"]}
    assert by_id[20]["title"] == 'Загрузка "ЦП"'
    assert by_id[20]["description"] == "Занятость всех ядер: $1 ${node} $& \\1"
    assert by_id[DMI]["title"] == "DMI information"
    assert 'Предел соединений (динамический "-1")' in legend_formats(out)

    # Both runs rebuild the dashboard; every line but the translated ones is as before.
    before, after = plain.split("\n"), text.split("\n")
    assert len(after) == len(before) and after[-2:] == ["", ""]
    changed = [(b, a) for b, a in zip(before, after) if b != a]
    assert {b.strip() for b, _ in changed} == {
        '"title": "CPU Busy",', '"description": "Busy state of all CPU cores together",',
        f'"legendFormat": {json.dumps(dynamic)},', '"title": "Информация DMI",'}
    assert all(b.split('"')[1] == a.split('"')[1] and len(b) - len(b.lstrip()) == len(a) - len(a.lstrip())
               for b, a in changed)
    assert "\"format\": \"time_series\"," in text and "never asked" not in text

    # The averaged dashboard goes through the same catalogue.
    jq_valid(sb.path(AVERAGED))
    averaged = sb.read(AVERAGED)
    rows = [p["title"] for p in json.loads(averaged)["panels"] if p["type"] == "row"]
    assert rows[0] == "Средняя температура\n</script> по больнице"
    assert averaged.replace('"Средняя температура\\n</script> по больнице"',
                            '"Average temperature in the hospital"') == plain_averaged

    # The program's own messages stay translated from its own catalogue after the lookups.
    assert labels(r) == []
    assert "вход в раздел: GF customize" in r.plain and "вход в раздел: GF systemd on" in r.plain


# ---- environment -------------------------------------------------------------------------------

ODD = "/var/lib/graf'ana $(touch /tmp/pwned) data"


def test_commented_optional_and_quoted_settings(host):
    sb = host
    sb.write(UNIT, "[Service]\n# EnvironmentFile=/etc/default/elsewhere\nEnvironmentFile=-/etc/default/grafana-server\n")
    sb.write(ENV, "#DATA_DIR=/var/lib/commented\nOLD_DATA_DIR=/var/lib/old\n"
                  f'DATA_DIR="{ODD}"\nGRAFANA_HOME=\nPROVISIONING_CFG_DIR=/etc/grafana/prov dir\n')
    r = sb.run("-c", "g")
    assert r.returncode == 0, r.stdout + r.stderr
    assert lines_at(r, "WARN") == [
        "missing or empty in EnvironmentFile, default used: GRAFANA_HOME=/usr/share/grafana"]
    assert json.loads(sb.read(f"{ODD}/dashboards/DetailedNodesMetrics.json"))["panels"][0]["id"] == DMI
    assert sb.exists(f"{ODD}/dashboards/AveragedNodesMetrics.json")
    assert f"      path: {ODD}/dashboards\n" in sb.read("/etc/grafana/prov dir/dashboards/tavi.yaml")
    assert sb.read("/etc/grafana/prov dir/datasources/tavi.yaml") == DATASOURCE_YAML
    assert not sb.exists("/var/lib/commented") and not sb.exists("/var/lib/old")
    assert not sb.exists("/tmp/pwned")
    ids = world.grafana_ids(sb)
    assert owner(sb.path(ODD)) == ids and owner(sb.path("/etc/grafana/prov dir")) == ids
    assert owner(sb.path("/etc/grafana")) == (0, 0)
    assert assets_dirs(sb) == []

    r = sb.run("-u", "g")
    assert r.returncode == 0, r.stdout + r.stderr
    assert not sb.exists(f"{ODD}/dashboards/DetailedNodesMetrics.json")
    assert not sb.exists("/etc/grafana/prov dir/dashboards/tavi.yaml")


@pytest.mark.parametrize("unit, warn", [
    ("[Service]\nUser=grafana\n", "seeking"),
    ("[Service]\nEnvironmentFile=-/etc/default/grafana-absent\n", "seeking/etc/default/grafana-absent"),
])
def test_missing_environment_file_gives_defaults(sb, unit, warn):
    sb.write(UNIT, unit)
    r = sb.run("-u", "g", "-ll", "trace")
    assert r.returncode == 0, r.stdout + r.stderr
    first = lines_at(r, "WARN")[0]
    assert first == warn or first.startswith(warn + " [")
    assert "No such file or directory" in first
    # The defaults: unconfigure makes the missing working directories there.
    for d in (f"{PROV}/datasources", f"{PROV}/dashboards", DASH):
        assert sb.path(d).is_dir()
        assert sb.path(d).stat().st_mode & 0o777 == 0o755
    assert labels(r) == [": GRAFANA", ": GF setenvironment", ": GF systemd off"]


@pytest.mark.parametrize("mode", ["-c", "-u"])
def test_no_grafana_unit_ends_with_21(sb, mode):
    r = sb.run(mode, "g")
    assert r.returncode == 21, r.stdout + r.stderr
    assert lines_at(r, "ERROR")[0].startswith("no unit installed: grafana.service, grafana-server.service [ ")
    assert not sb.exists("/etc/grafana/provisioning") and sb.systemctl_calls() == []


def test_grafanas_own_unit_name_is_found(host):
    sb = host
    sb.path(UNIT).rename(sb.path("/lib/systemd/system/grafana-server.service"))
    r = sb.run("-c", "g")
    assert r.returncode == 0, r.stdout + r.stderr
    assert sb.systemctl_actions() == ["enable grafana-server.service", "start grafana-server.service"]


def test_existing_working_directories_give_one_warn_line_each(host):
    sb = host
    for d in (f"{PROV}/datasources", f"{PROV}/dashboards", DASH):
        sb.mkdir(d)
    sb.write(ENV, sb.read(ENV) + f"PROVISIONING_CFG_DIR={PROV}\n")
    r = sb.run("-u", "g")
    assert r.returncode == 0, r.stdout + r.stderr
    assert lines_at(r, "WARN") == [f"seeking{PROV}/datasources", f"seeking{PROV}/dashboards", f"seeking{DASH}"]


# ---- unconfigure ---------------------------------------------------------------------------------

def test_unconfigure_after_configure_and_again(host):
    sb = host
    assert sb.run("-c", "g").returncode == 0
    sb.write(f"{DASH}/TaviNodesMetrics.json", "{}\n")
    sb.write(f"{PROV}/notifiers/tavi.yaml", "x\n")
    sb.write(f"{PROV}/.hidden/tavi.yaml", "x\n")
    sb.write(f"{PROV}/dashboards/other.yaml", "x\n")
    sb.write(f"{PROV}/plugins/tavi.yml", "x\n")
    sb.clear_calls()

    r = sb.run("-u", "g", "-ll", "trace")
    assert r.returncode == 0, r.stdout + r.stderr
    assert labels(r) == [": GRAFANA", ": GF setenvironment", ": GF systemd off"]
    for gone in (f"{DASH}/TaviNodesMetrics.json", DETAILED, f"{PROV}/datasources/tavi.yaml",
                 f"{PROV}/dashboards/tavi.yaml", f"{PROV}/notifiers/tavi.yaml", f"{PROV}/.hidden/tavi.yaml"):
        assert not sb.exists(gone), gone
    for kept in (AVERAGED, f"{PROV}/dashboards/other.yaml", f"{PROV}/plugins/tavi.yml", CACHE):
        assert sb.exists(kept), kept
    assert sb.systemctl_actions() == [f"disable {SERVICE}", f"stop {SERVICE}"]
    # The summary names what was done to the service.
    assert lines_at(r, "INFO")[-1].endswith(f"disabled: {SERVICE}, stopped: {SERVICE}")

    sb.clear_calls()
    again = sb.run("-u", "g")
    assert again.returncode == 0, again.stdout + again.stderr
    assert lines_at(again, "ERROR") == []
    assert lines_at(again, "INFO")[-1].endswith("units: left as they were")
    assert sb.systemctl_calls() == [f"is-enabled {SERVICE}", f"is-active {SERVICE}"]
    assert sb.exists(AVERAGED)


@pytest.mark.parametrize("mode,failing", [("-c", "enable"), ("-c", "start"), ("-u", "disable"), ("-u", "stop")])
def test_a_failing_service_command_ends_the_run_with_21(host, mode, failing):
    sb = host
    sb.set_unit(SERVICE, enabled=mode == "-u", active=mode == "-u")
    sb.fail_systemctl(failing, SERVICE)
    r = sb.run(mode, "g")
    assert r.returncode == 21, r.stdout + r.stderr
    assert lines_at(r, "ERROR")[0] == f"exec: systemctl {failing} {SERVICE} [ exit status 1 ]"


def test_a_grafana_that_does_not_come_up_ends_the_run_with_21(host):
    # Grafana's unit is Type=simple: the start returns at once, and the unit fails after it.
    sb = host
    sb.set_state(SERVICE, "failed", "failed", "exit-code")
    r = sb.run("-c", "g")
    assert r.returncode == 21, r.stdout + r.stderr
    assert lines_at(r, "ERROR")[0].startswith(f"{SERVICE} did not come up (systemctl start) [ ActiveState=failed")


# ---- guarded failures ----------------------------------------------------------------------------

def run_in_sandbox(sb, before, *args):
    """The program run after a shell set-up inside the same namespaces."""
    return sb.shell(f"{before} && {sb.command(*args)}")


def test_unreadable_unit_ends_with_6(host):
    sb = host
    sb.path(UNIT).unlink()
    sb.mkdir(UNIT)
    r = sb.run("-c", "g")
    assert r.returncode == 6
    assert lines_at(r, "ERROR")[0].startswith(f"read file: {UNIT}")
    assert sb.systemctl_calls() == []


def test_working_directory_that_cannot_be_made_ends_with_10(host):
    sb = host
    sb.write(ENV, "DATA_DIR=/proc/tavi-absent\n")
    r = sb.run("-u", "g")
    assert r.returncode == 10
    assert lines_at(r, "ERROR")[0].startswith("make dir: /proc/tavi-absent/dashboards")
    assert sb.systemctl_calls() == []


def test_failing_unpack_ends_with_21(host):
    sb = host
    sb.stub("tar", "#!/bin/sh\nexit 1\n")
    r = sb.run("-c", "g")
    assert r.returncode == 21
    assert lines_at(r, "ERROR")[0].startswith("unpack assets")
    assert list(sb.path("/tmp").iterdir()) == []
    assert not sb.exists(AVERAGED) and not sb.exists(f"{PROV}/datasources/tavi.yaml")


def test_removal_that_fails_ends_with_11_before_the_service_is_touched(host):
    sb = host
    assert sb.run("-c", "g").returncode == 0
    sb.set_unit(SERVICE, enabled=True, active=True)
    sb.clear_calls()
    # A mount point cannot be removed.
    r = run_in_sandbox(sb, f"mount --bind /dev/null {DETAILED}", "-u", "g")
    assert r.returncode == 11, r.stdout + r.stderr
    assert lines_at(r, "ERROR")[0].startswith("remove file: DetailedNodesMetrics.json")
    assert sb.exists(f"{PROV}/datasources/tavi.yaml")
    assert sb.systemctl_calls() == []
    assert sb.unit_state(SERVICE) == (True, True)


# ---- the carried archive ------------------------------------------------------------------------

def archive_text():
    header = binary().parent / "generated" / "assets_archive.h"
    if not header.exists():
        pytest.skip(f"no generated archive header beside the binary: {header}")
    return re.search(r'kAssetsArchive\[\] = "([^"]*)";', header.read_text()).group(1)


def test_carried_archive_holds_the_eight_dashboards():
    text = archive_text()
    assert re.fullmatch(r"[A-Za-z0-9+/]+=*", text)
    raw = base64.b64decode(text)
    assert raw[:6] == b"\xfd7zXZ\x00" and raw[7] == 0x04  # xz stream, CRC64 check
    with tarfile.open(fileobj=io.BytesIO(lzma.decompress(raw)), format=tarfile.GNU_FORMAT) as tar:
        members = tar.getmembers()
        assert [m.name for m in members] == ["."] + [f"./{n}" for n in MEMBERS]
        assert members[0].isdir() and members[0].mode == 0o755
        for m in members[1:]:
            assert m.isfile() and m.mode == 0o644
            assert tar.extractfile(m).read() == (source_dir() / "assets" / m.name[2:]).read_bytes()


def test_archive_is_reproducible(tmp_path):
    script = source_dir() / "assets" / "make_archive.sh"
    outs = []
    for i in range(2):
        out = tmp_path / f"a{i}.h"
        subprocess.run(["bash", str(script), str(source_dir() / "assets"), str(out)], check=True)
        outs.append(out.read_text())
    assert outs[0] == outs[1]
    assert 'inline constexpr const char kAssetsArchive[] = "' in outs[0]


@pytest.mark.parametrize("name", MEMBERS)
def test_carried_dashboards_are_pretty_printed_json(name):
    text = (source_dir() / "assets" / name).read_text()
    assert text == json.dumps(json.loads(text), indent=2, ensure_ascii=False) + "\n"


def test_carried_panels_and_rows():
    def load(n):
        return json.loads((source_dir() / "assets" / n).read_text())

    def table_metric(p):
        return re.match(r"(\w+)\{", p["targets"][0]["expr"]).group(1)

    dmi = load("DMI_info.json")
    assert (dmi["id"], dmi["type"], dmi["title"], dmi["gridPos"]) == (
        DMI, "table", "Информация DMI", {"h": 4, "w": 24, "x": 0, "y": 0})
    rows = {n: load(n) for n in ("Warnings_n_Errors.json", "Users.json", "Active_System_Process.json",
                                 "List_Devices.json")}
    want = {
        "Warnings_n_Errors.json": (WARN, "Предупреждения и ошибки", 8,
                                   [(40, "Предупреждения и ошибки", 0, 24, "node_log_war_err")]),
        "Users.json": (USERS, "Пользователи", 9,
                       [(328, "Пользователи подключённые в данный момент", 0, 10, "node_user_loginned"),
                        (329, "Все подключашиеся пользователи", 10, 14, "node_login_history")]),
        "Active_System_Process.json": (PROC, "Установленное и активное ПО", 10,
                                       [(335, "Системные процессы", 0, 12, "node_systemd_unit_state"),
                                        (330, "Список установленных прикладных программах", 12, 12,
                                         "node_app_installed")]),
        "List_Devices.json": (DEVICES, "Список устройств", 11,
                              [(None, "Устройства USB", 0, 6, "node_usb_device_present"),
                               (None, "Устройства PCI", 6, 6, "node_pci_device_present"),
                               (None, "Подключённые мониторы", 12, 6, "node_monitor_present"),
                               (None, "Подключённые принтера", 18, 6, "node_printer_info")]),
    }
    for name, (rid, title, y, inner) in want.items():
        row = rows[name]
        assert (row["id"], row["type"], row["title"], row["collapsed"]) == (rid, "row", title, True)
        assert row["gridPos"] == {"h": 1, "w": 24, "x": 0, "y": y}
        got = [(p["id"] if rid != DEVICES else None, p["title"], p["gridPos"]["x"], p["gridPos"]["w"],
                table_metric(p)) for p in row["panels"]]
        assert got == inner
        for p in row["panels"]:
            assert p["type"] == "table" and p["gridPos"]["y"] == y + 1 and p["gridPos"]["h"] == 8
    for p in [dmi] + [q for r in rows.values() for q in r["panels"]]:
        t = p["targets"][0]
        assert 'instance="$node",job="$job"' in t["expr"]
        assert (t["format"], t["instant"]) == ("table", True)
        assert p["datasource"] == t["datasource"] == {"type": "prometheus", "uid": "${DS_PROMETHEUS}"}
    assert 'state="active"' in rows["Active_System_Process.json"]["panels"][0]["targets"][0]["expr"]
    assert all(p["options"]["showHeader"] is False for p in rows["Active_System_Process.json"]["panels"])
    warn_table = rows["Warnings_n_Errors.json"]["panels"][0]
    organize = next(t for t in warn_table["transformations"] if t["id"] == "organize")["options"]
    assert sorted(organize["indexByName"], key=organize["indexByName"].get) == [
        "timestamp", "host", "app", "pid", "message"]
    assert organize["renameByName"]["message"] == "Сообщения"
    assert warn_table["options"]["sortBy"][0]["desc"] is True

    for n in ("header.json", "header_big.json"):
        h = load(n)
        assert (h["type"], h["collapsed"], h["id"], h["title"], h["panels"]) == ("row", True, None, None, [])
        assert h["gridPos"] == {"h": 1, "w": 24, "x": 0, "y": None}
    big = load("header_big.json")
    assert big["datasource"] == {"type": "prometheus", "uid": "${DS_PROMETHEUS}"}
    assert [t["refId"] for t in big["targets"]] == ["A"]


def test_averaged_dashboard():
    d = json.loads((source_dir() / "assets" / "AveragedNodesMetrics.json").read_text())
    assert (d["title"], d["uid"], d["refresh"], d["time"], d["graphTooltip"], d["schemaVersion"], d["style"],
            d["editable"]) == ("Усреднённые метрики", "aWEgfaXnz", "5s", {"from": "now-6h", "to": "now"}, 1, 36,
                               "dark", True)
    assert len(d["tags"]) == 4 and d["tags"][0] == "monitoring"
    variables = {v["name"]: v for v in d["templating"]["list"]}
    assert variables["DS_PROMETHEUS"]["type"] == "datasource" and variables["DS_PROMETHEUS"]["query"] == "prometheus"
    view = variables["view"]
    assert (view["type"], view["label"]) == ("custom", "View")
    assert [(o["text"], o["value"], o["selected"]) for o in view["options"]] == [
        ("средненько", "by ()", True), ("индивидуальненько", "by (instance)", False)]
    panels = [(p["type"], p["title"], p["gridPos"]) for p in d["panels"]]
    assert panels == [
        ("row", "Average temperature in the hospital", {"h": 1, "w": 24, "x": 0, "y": 0}),
        ("stat", "CPU busy", {"h": 4, "w": 6, "x": 0, "y": 1}),
        ("stat", "RAM Used", {"h": 4, "w": 6, "x": 6, "y": 1}),
        ("stat", "Disk Space Used", {"h": 4, "w": 6, "x": 12, "y": 1}),
        ("stat", "Hardware temperature monitor", {"h": 17, "w": 6, "x": 18, "y": 1}),
        ("timeseries", "Network Traffic", {"h": 13, "w": 18, "x": 0, "y": 5}),
    ]
    assert d["panels"][0]["repeat"] == "view"
    exprs = {p["title"]: " ".join(t["expr"] for t in p.get("targets", [])) for p in d["panels"]}
    assert "${view}" in exprs["Hardware temperature monitor"] and "${view}" in exprs["Network Traffic"]
    assert all("${view}" not in exprs[t] for t in ("CPU busy", "RAM Used", "Disk Space Used"))
    assert "[1m]" in exprs["CPU busy"] and 'device!="lo"' in exprs["Network Traffic"]
