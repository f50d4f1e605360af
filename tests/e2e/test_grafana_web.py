"""Grafana's web interface, end to end through `-c g`: the distribution's images, the branded
script bundles and start page, and the home dashboard without its news panel."""
import json
import os
import random
import re
import shutil
import subprocess
from pathlib import Path

import pytest

import world
from sandbox import fixtures_dir, source_dir

WEB = "/usr/share/grafana/public"
BUILD = f"{WEB}/build"
START = f"{WEB}/views/index.html"
HOME = f"{WEB}/dashboards/home.json"
LOGOS = "/usr/share/desktop-base/debian-logos"
WALLPAPER = "/usr/share/desktop-base/active-theme/wallpaper/contents/images/1280x1024.svg"
HOME_FIXTURE = fixtures_dir() / "grafana-home.json"

WELCOME = "Welcome to the Monitoring System Tavi"
LOADING = "Loading Monitoring System Tavi"

IMAGES = [  # source, destination below public/img
    (f"{LOGOS}/logo-64.png", "fav32.png"),
    (f"{LOGOS}/logo-64.png", "apple-touch-icon.png"),
    (f"{LOGOS}/logo.svg", "grafana_icon.svg"),
    (WALLPAPER, "g8_login_dark.svg"),
    (WALLPAPER, "g8_login_light.svg"),
    (WALLPAPER, "getting_started_bg_dark.svg"),
    (WALLPAPER, "getting_started_bg_light.svg"),
]

# The footer link list and version links as Grafana's minified app bundle holds them.
DOCS = ('{target:"_blank",id:"documentation",text:(0,s.t)("nav.help/documentation","Documentation"),'
        'icon:"document-info",url:"https://grafana.com/docs/grafana/latest/?utm_source=grafana_footer"}')
SUPPORT = ('{target:"_blank",id:"support",text:(0,s.t)("nav.help/support","Support"),icon:"question-circle",'
           'url:"https://grafana.com/products/enterprise/?utm_source=grafana_footer"}')
COMMUNITY = ('{target:"_blank",id:"community",text:(0,s.t)("nav.help/community","Community"),icon:"comments-alt",'
             'url:"https://community.grafana.com/?utm_source=grafana_footer"}')
LICENSE = '{target:"_blank",id:"license",text:`${m.edition}${g}`,url:c.licenseUrl}'
VERSION = ('{target:"_blank",id:"version",text:`v${m.version} (${m.commit})`,'
           'url:y?"https://github.com/grafana/grafana/blob/main/CHANGELOG.md":void 0}')
UPDATE = ('{target:"_blank",id:"updateVersion",text:"New version available!",icon:"download-alt",'
          'url:"https://grafana.com/grafana/download?utm_source=grafana_footer"}')

FOOTER_CODE = ("const u=()=>[{docs},{support},{community}],d=()=>{{const t=[];t.push({license});"
               "t.push({version});h&&t.push({update});return t}};")
FOOTER_BEFORE = FOOTER_CODE.format(docs=DOCS, support=SUPPORT, community=COMMUNITY, license=LICENSE,
                                   version=VERSION, update=UPDATE)
FOOTER_AFTER = "const u=()=>[],d=()=>{const t=[];t.push();t.push();h&&t.push();return t};"

# Texts that resemble what the step replaces; bundles holding only these stay untouched.
NEAR_MISSES = ['AppTitle="Grafana Enterprise"', '"Welcome to Grafana Cloud"', 'title:"Grafana"',
               '{target:"_blank",rel:"noopener noreferrer",href:e.url}',
               '{target:"_blank",id:"search",text:(0,s.t)("nav.search","Search")}', "Loading Grafana"]

START_PAGE = """<!DOCTYPE html>
<html lang="en">
  <head>
    <meta charset="utf-8" />
    <title>Grafana</title>
    <link rel="icon" type="image/png" href="public/img/fav32.png" />
  </head>
  <body class="theme-dark">
    <div class="preloader">
      <div class="preloader__enter"><div class="preloader__bounce"><div class="preloader__logo"></div></div></div>
      <div class="preloader__text">Loading Grafana</div>
    </div>
    <script nonce="">window.grafanaBootData = {settings: {appTitle: "Loading Grafana"}};</script>
  </body>
</html>"""


def minified(rng, size):
    """One long line of code shaped like a minified bundle."""
    ident = lambda: "".join(rng.choice("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_$")
                            for _ in range(rng.randint(1, 3)))
    shapes = [
        lambda: f"{ident()}.{ident()}=function({ident()},{ident()}){{return {ident()}({ident()},{rng.randint(0, 9999)})}};",
        lambda: f'const {ident()}={{{ident()}:"{ident()}-{ident()}",{ident()}:{rng.randint(0, 99)},{ident()}:!0}};',
        lambda: f'{ident()}.createElement("div",{{className:"css-{rng.randrange(16 ** 6):06x}",children:{ident()}}}),',
        lambda: f"{ident()}:(0,s.t)(\"{ident()}.{ident()}\",\"{ident()} {ident()}\"),",
    ]
    parts, total = [], 0
    while total < size:
        p = rng.choice(shapes)()
        parts.append(p)
        total += len(p)
    return "".join(parts)


def bundles():
    """Name -> (text before, text the step must leave; None for an untouched bundle)."""
    rng = random.Random(1860)
    out = {}
    for i in range(36):
        body = minified(rng, rng.randint(20_000, 150_000))
        cut = len(body) // 2
        miss = rng.choice(NEAR_MISSES)
        text = body[:cut] + miss + body[cut:] + f"\n//# sourceMappingURL={i}.js.map"
        out[f"{1000 + 37 * i}.{rng.randrange(16 ** 8):08x}.js"] = (text, None)
    head, tail = minified(rng, 400_000), minified(rng, 100_000)
    out["app.3f9a1c2e.js"] = (
        head + ';e.AppTitle="Grafana";' + tail + FOOTER_BEFORE + "\n//# sourceMappingURL=app.js.map",
        head + ';e.AppTitle="Quellon";' + tail + FOOTER_AFTER + "\n//# sourceMappingURL=app.js.map\n")
    # The welcome page: its title, and a text that only begins like it.
    out["9741.b0c4d2aa.js"] = ('n={h1:"Welcome to Grafana",p:"Welcome to Grafana Cloud"};',
                               'n={h1:"{welcome}",p:"Welcome to Grafana Cloud"};\n')
    # Two assignments of the title in one bundle: both change.
    out["runtime.77e1f0d3.js"] = ('a.AppTitle="Grafana",b.AppTitle="Grafana";', 'a.AppTitle="Quellon",b.AppTitle="Quellon";\n')
    return out


def expected_traces(names, welcome_ok=True):
    """The trace lines the step logs: per matching bundle in name order, per pattern in order."""
    per_bundle = {
        "app.3f9a1c2e.js": ["matched AppTitle"] + [f"matched footer{i}" for i in range(6)],
        "9741.b0c4d2aa.js": ["matched Welcome"],
        "runtime.77e1f0d3.js": ["matched AppTitle"],
    }
    return [t for n in sorted(names) for t in per_bundle.get(n, [])]


def edit_home(doc):
    """The home dashboard edit, stated plainly: the first news panel goes, the dashboard lists
    before it take the full width; every other member stays."""
    # An earlier run's alerts panel comes out first, the others back up by its height.
    alerts = json.loads((Path(source_dir()) / "assets/home/firing-alerts.json").read_text())
    height = alerts["gridPos"]["h"]
    for i, p in enumerate(doc.get("panels") or []):
        if isinstance(p, dict) and (p.get("targets") or [{}])[0].get("expr") == alerts["targets"][0]["expr"]:
            del doc["panels"][i]
            for other in doc["panels"]:
                if isinstance(other.get("gridPos"), dict):
                    other["gridPos"]["y"] = max(0, (other["gridPos"].get("y") or 0) - height)
            break
    panels = doc.get("panels")
    for i, p in enumerate(panels or []):
        if p.get("type") == "news":
            del panels[i]
            break
        if p.get("type") == "dashlist":
            extra = {k: v for k, v in (p.get("gridPos") or {}).items() if k not in {"h", "w", "x", "y"}}
            p["gridPos"] = {"h": 8, "w": 24, "y": 12, **extra}
    # The panel of firing alerts goes on top, every other panel one panel's height lower.
    if not isinstance(doc.get("panels"), list):
        doc["panels"] = []
    for p in doc["panels"]:
        if isinstance(p.get("gridPos"), dict):
            p["gridPos"]["y"] = (p["gridPos"].get("y") or 0) + height
    doc["panels"].insert(0, alerts)
    text = json.dumps(doc, separators=(",", ":"), ensure_ascii=False)
    return text.replace("<", "\\u003c").replace(">", "\\u003e").replace("&", "\\u0026") + "\n"


@pytest.fixture
def web(sb):
    """Grafana installed as packaged, with its web files, the desktop's logos behind the
    vendor-logos alternative, the wallpaper, and the catalogue dashboard reachable."""
    world.grafana(sb, bundles={n: t for n, (t, _) in bundles().items()})
    sb.write(START, START_PAGE)
    old = 1_500_000_000
    for p in sb.path(BUILD).iterdir():
        os.utime(p, (old, old))
    return sb


def bundle_state(sb):
    return {p.name: (p.read_text(), p.stat().st_mtime_ns) for p in sb.path(BUILD).iterdir()}


def lines_at(result, level):
    return [l.split(" - ", 1)[1] for l in result.plain.splitlines() if f"[ {level} ] - " in l]


def step_traces(result, entering="entering to section"):
    """Trace lines other than the section and step labels."""
    return [l for l in lines_at(result, "TRACE") if not l.startswith(entering)]


# ---- the whole step -----------------------------------------------------------------------------

def test_configure_brands_the_web_interface(web):
    sb = web
    before = bundle_state(sb)
    home_before = sb.read(HOME)
    r = sb.run("-c", "g", "-ll", "trace")
    assert r.returncode == 0, r.stdout + r.stderr

    for source, name in IMAGES:
        assert sb.path(f"{WEB}/img/{name}").read_bytes() == sb.path(source).read_bytes(), name

    after = bundle_state(sb)
    assert after.keys() == before.keys()
    for name, (_, want) in bundles().items():
        text, mtime = after[name]
        if want is None:
            assert (text, mtime) == before[name], f"{name} was touched"
        else:
            assert text == want.replace("{welcome}", WELCOME), name
    assert step_traces(r) == expected_traces(before)

    assert sb.read(START) == START_PAGE.replace("Loading Grafana", LOADING) + "\n"

    want_home = edit_home(json.loads(home_before))
    assert sb.read(HOME) == want_home
    assert lines_at(r, "DEBUG")[-2:] == ["remove news", want_home[:-1]]
    home = json.loads(want_home)
    assert home["editable"] is False and [p["type"] for p in home["panels"]] == ["table", "welcome", "dashlist"]
    assert home["panels"][0]["title"] == "Firing alerts"
    assert 'ALERTS{alertstate="firing"}' in home["panels"][0]["targets"][0]["expr"]
    assert home["panels"][2]["options"] == json.loads(home_before)["panels"][1]["options"]


def web_files(sb):
    """Every file below Grafana's home: content and modification time."""
    top = sb.path("/usr/share/grafana")
    return {str(p.relative_to(top)): (p.read_bytes(), p.stat().st_mtime_ns) for p in top.rglob("*") if p.is_file()}


def test_second_run_changes_nothing_more(web):
    sb = web
    assert sb.run("-c", "g").returncode == 0
    # Old times everywhere: a file written again, even with the same bytes, would get a new one.
    old = 1_500_000_000
    for p in sb.path("/usr/share/grafana").rglob("*"):
        os.utime(p, (old, old))
    once = web_files(sb)
    r = sb.run("-c", "g", "-ll", "trace")
    assert r.returncode == 0, r.stdout + r.stderr
    # Nothing left to match in the bundles or the start page, no news panel left: nothing written.
    assert web_files(sb) == once
    assert step_traces(r) == []
    assert "remove news" not in lines_at(r, "DEBUG")


def html_text(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&#39;"))


def node_check(path):
    """node --check: the file parses as script."""
    node = shutil.which("node") or shutil.which("nodejs")
    assert node, "node is not installed (scripts/setup.sh installs nodejs)"
    p = subprocess.run([node, "--check", str(path)], capture_output=True, text=True)
    assert p.returncode == 0, p.stderr


# The welcome and loading texts come from the program's own catalogue when it has them: the title
# translated whole and put into the two formats. The catalogue holds plain text; quotes, backslashes
# and markup in it reach the bundle as a valid script string and the start page as text.
# Without entries the English texts show.
@pytest.mark.parametrize("translated", [True, False], ids=["translated", "untranslated"])
def test_welcome_and_loading_texts_from_the_catalogue(web, translated):
    sb = web
    entries = {"entering to section": "вход в раздел", "matched footer": "найден футер"}
    welcome, loading = WELCOME, LOADING
    if translated:
        title = 'Система "Тави" <b>&</b> C:\\tavi\\'
        entries.update({"Monitoring System Tavi": title, "Welcome to the %s": "%s приветствует вас $1 \\0 '1'",
                        "Loading %s": "%s загружается $&"})
        welcome, loading = f"{title} приветствует вас $1 \\0 '1'", f"{title} загружается $&"
    world.write_po(sb, "tavi-monitoring", entries)
    r = sb.run("-c", "g", "-ll", "trace", lang="ru_RU.UTF-8")
    assert r.returncode == 0, r.stdout + r.stderr
    bundle = sb.path(f"{BUILD}/9741.b0c4d2aa.js")
    literal = json.dumps(welcome, ensure_ascii=False)  # the same escapes as a script literal here
    assert bundle.read_text() == f'n={{h1:{literal},p:"Welcome to Grafana Cloud"}};\n'
    node_check(bundle)
    assert sb.read(START) == START_PAGE.replace("Loading Grafana", html_text(loading)) + "\n"
    traces = step_traces(r, entering="вход в раздел")
    assert [t.replace("найден футер", "matched footer") for t in traces] == expected_traces(bundle_state(sb))
    assert "найден футер5" in traces


def test_web_texts_follow_the_language_of_each_run(web):
    sb = web
    shipped = web_bytes(sb)
    world.write_po(sb, "tavi-monitoring", {"Monitoring System Tavi": "Система мониторинга Тави",
                                           "Welcome to the %s": "Вас приветствует %s", "Loading %s": "%s загружается"})
    english = {n: w.replace("{welcome}", WELCOME) for n, (_, w) in bundles().items() if w is not None}
    for lang, welcome, loading in (("ru_RU.UTF-8", "Вас приветствует Система мониторинга Тави",
                                    "Система мониторинга Тави загружается"),
                                   (None, WELCOME, LOADING),
                                   ("ru_RU.UTF-8", "Вас приветствует Система мониторинга Тави",
                                    "Система мониторинга Тави загружается")):
        r = sb.run("-c", "g", lang=lang)
        assert r.returncode == 0, r.stdout + r.stderr
        texts = {n: t for n, (t, _) in bundle_state(sb).items() if n in english}
        assert texts == {n: t.replace(WELCOME, welcome) for n, t in english.items()}, lang
        assert sb.read(START) == START_PAGE.replace("Loading Grafana", loading) + "\n", lang
    # Grafana's originals are still the ones given back.
    assert sb.run("-u", "g").returncode == 0
    assert web_bytes(sb) == shipped


# ---- failures ----------------------------------------------------------------------------------

@pytest.mark.parametrize("leftovers", [[], ["app.js.map", "chunk.jsx", "README"]], ids=["empty", "no-js"])
def test_no_bundles_ends_with_22_and_leaves_the_start_page(web, leftovers):
    sb = web
    for p in sb.path(BUILD).iterdir():
        p.unlink()
    for name in leftovers:
        sb.write(f"{BUILD}/{name}", 'AppTitle="Grafana"')
    start = sb.path(START).stat().st_mtime_ns
    r = sb.run("-c", "g")
    assert r.returncode == 22, r.stdout + r.stderr
    assert lines_at(r, "ERROR")[0].startswith("file not found: js")
    assert all(sb.exists(f"{WEB}/img/{name}") for _, name in IMAGES)  # copied before the search
    assert sb.read(START) == START_PAGE and sb.path(START).stat().st_mtime_ns == start
    assert sb.read(HOME) == HOME_FIXTURE.read_text()
    assert all(sb.read(f"{BUILD}/{name}") == 'AppTitle="Grafana"' for name in leftovers)
    assert sb.systemctl_calls() == []


@pytest.mark.parametrize("missing, suffix, copied", [
    (f"{LOGOS}/logo-64.png", "fav32.png", 0),
    (f"{LOGOS}/logo.svg", "grafana_icon.svg", 2),
    (WALLPAPER, "g8_login_dark.svg", 3),
])
def test_missing_image_ends_with_8_before_any_web_file(web, missing, suffix, copied):
    sb = web
    sb.path(missing).unlink()
    before = bundle_state(sb)
    r = sb.run("-c", "g")
    assert r.returncode == 8, r.stdout + r.stderr
    assert lines_at(r, "ERROR")[0].startswith(f"copying: {suffix} ")
    assert [sb.exists(f"{WEB}/img/{name}") for _, name in IMAGES] == [i < copied for i in range(len(IMAGES))]
    assert bundle_state(sb) == before and sb.read(START) == START_PAGE


def test_unreadable_bundle_ends_with_6(web):
    sb = web
    sb.mkdir(f"{BUILD}/0000.js")  # first in name order, and no file
    r = sb.run("-c", "g")
    assert r.returncode == 6, r.stdout + r.stderr
    assert lines_at(r, "ERROR")[0].startswith(f"read {BUILD}/0000.js file ")


@pytest.mark.parametrize("text", [
    '{"panels": [',
    '{"panels": {"0": {"type": "news"}}}',
    '{"panels": [{"type": "news"}, 7]}',
    '{"panels": [{"type": "welcome"}, {"type": ["news"]}]}',
    '{"panels": [{"type": "dashlist", "gridPos": {"h": 8, "w": "24"}}]}',
    '{"panels": [{"type": "dashlist", "gridPos": {"h": 7.5}}]}',
    '["not", "a", "dashboard"]',
], ids=["truncated", "panels-object", "panel-number", "type-list", "gridpos-text", "gridpos-fraction", "array"])
def test_home_that_does_not_fit_ends_with_19_and_stays(web, text):
    sb = web
    sb.write(HOME, text)
    r = sb.run("-c", "g")
    assert r.returncode == 19, r.stdout + r.stderr
    assert lines_at(r, "ERROR")[0].startswith(f"unmarshal file: {HOME} ")
    assert sb.read(HOME) == text
    assert sb.read(f"{BUILD}/runtime.77e1f0d3.js").startswith('a.AppTitle="Quellon"')  # branding ran before


# ---- the home dashboard as a document ----------------------------------------------------------

def shipped_with_more():
    """Grafana's home dashboard as later releases ship it, with members beyond the edit's reach."""
    doc = json.loads(HOME_FIXTURE.read_text())
    doc = {"uid": "home", "version": 4, **doc, "title": "Home <Tavi> & more", "weekStart": ""}
    dashlist = doc["panels"][1]
    dashlist["pluginVersion"] = "9.5.2"
    dashlist["gridPos"] = {"x": 0, "y": 4, "w": 12, "h": 15, "static": True}
    extra = [{"id": 9, "type": "dashlist", "title": "After", "gridPos": {"h": 5, "w": 6, "x": 6, "y": 20}},
             {"id": 10, "type": "news", "options": {"feedUrl": "https://example.org/feed", "showImage": False}}]
    doc["panels"] = doc["panels"] + extra
    doc["panels"].insert(1, {"id": 8, "type": "text", "options": {"content": "<b>Tavi</b> & Co", "mode": "html"},
                             "gridPos": {"h": 2, "w": 24, "x": 0, "y": 3}})
    return doc


@pytest.mark.parametrize("doc", [
    pytest.param(shipped_with_more, id="later-release"),
    pytest.param(lambda: {"title": "No panels", "uid": "x", "editable": True}, id="no-panels"),
    pytest.param(lambda: {"panels": None, "title": "Null panels"}, id="null-panels"),
    pytest.param(lambda: {"panels": [{"type": "dashlist", "id": 1}, {"type": "graph", "gridPos": None}]},
                 id="no-news"),
])
def test_home_keeps_every_member_the_edit_does_not_touch(web, doc):
    sb = web
    original = doc()
    sb.write(HOME, json.dumps(original, indent=2))
    r = sb.run("-c", "g", "-ll", "debug")
    assert r.returncode == 0, r.stdout + r.stderr
    written = sb.read(HOME)
    assert written == edit_home(doc())
    assert written.count("\n") == 1
    home = json.loads(written)
    for key in ("uid", "version", "editable", "weekStart"):
        assert home.get(key) == original.get(key)
    assert ("remove news" in lines_at(r, "DEBUG")) == any(
        p.get("type") == "news" for p in original.get("panels") or [])
    # Run again: the edit applies to what the first run wrote (a second news panel goes now).
    assert sb.run("-c", "g").returncode == 0
    assert sb.read(HOME) == edit_home(json.loads(written))


def test_later_release_dashboard_in_detail(web):
    sb = web
    sb.write(HOME, json.dumps(shipped_with_more(), indent=2))
    assert sb.run("-c", "g").returncode == 0
    written = sb.read(HOME)
    assert '"title":"Home \\u003cTavi\\u003e \\u0026 more"' in written
    home = json.loads(written)
    # The alerts panel on top; the rest one panel's height (8) lower than the edit puts them.
    assert [(p["id"], p["type"]) for p in home["panels"]] == [(9000, "table"), (1, "welcome"), (8, "text"),
                                                               (3, "dashlist"), (9, "dashlist"), (10, "news")]
    by_id = {p["id"]: p for p in home["panels"]}
    assert by_id[3]["gridPos"] == {"h": 8, "w": 24, "y": 20, "static": True}
    assert by_id[3]["pluginVersion"] == "9.5.2"
    assert by_id[3]["options"]["maxItems"] == 30 and by_id[3]["options"]["showStarred"] is True
    assert by_id[9]["gridPos"] == {"h": 5, "w": 6, "x": 6, "y": 28}  # after the news panel: kept
    assert by_id[10]["options"] == {"feedUrl": "https://example.org/feed", "showImage": False}
    assert by_id[1]["gridPos"] == {"h": 3, "w": 24, "x": 0, "y": 8}
    assert list(home)[:2] == ["uid", "version"]


# ---- giving the web interface back -----------------------------------------------------------------

ORIGINALS = "/var/backups/tavi-monitoring/grafana"


def web_bytes(sb):
    """Every file below Grafana's home, with its bytes."""
    top = sb.path("/usr/share/grafana")
    return {str(p.relative_to(top)): p.read_bytes() for p in top.rglob("*") if p.is_file()}


def kept_files(sb):
    top = sb.path(ORIGINALS)
    return sorted(str(p.relative_to(top)) for p in top.rglob("*") if p.is_file()) if top.exists() else []


def upgrade(sb):
    """A new Grafana release: other bundle names with new texts, a new start page."""
    for p in sb.path(BUILD).iterdir():
        p.unlink()
    sb.write(f"{BUILD}/app.77aa0b1c.js", 'e.AppTitle="Grafana";var w="Welcome to Grafana";var v="10.4.2";' + DOCS)
    sb.write(f"{BUILD}/5125.0fe1d2c3.js", 'n={h1:"Welcome to Grafana"};')
    sb.write(START, START_PAGE.replace("<title>Grafana</title>", "<title>Grafana 10</title>"))


def test_unconfigure_gives_back_every_web_file(web):
    sb = web
    shipped = web_bytes(sb)
    r = sb.run("-c", "g")
    assert r.returncode == 0, r.stdout + r.stderr
    branded = web_bytes(sb)
    changed = sorted(n for n in branded if branded[n] != shipped.get(n))
    assert changed == sorted(["public/build/app.3f9a1c2e.js", "public/build/9741.b0c4d2aa.js",
                              "public/build/runtime.77e1f0d3.js", "public/views/index.html",
                              "public/dashboards/home.json"] + [f"public/img/{n}" for _, n in IMAGES])
    # An original for each file Grafana had, a checksum for each file written; only those.
    assert kept_files(sb) == sorted([n for n in changed if n in shipped] + [n + ".sha256" for n in changed])
    # The checksums name the web files as the program sees them: checked inside the sandbox.
    r = sb.shell("cd / && sha256sum -c --quiet " + " ".join(f"{ORIGINALS}/{n}.sha256" for n in changed))
    assert r.returncode == 0, r.stdout + r.stderr

    r = sb.run("-u", "g", "-ll", "debug")
    assert r.returncode == 0, r.stdout + r.stderr
    assert web_bytes(sb) == shipped
    assert kept_files(sb) == []
    assert sorted(l for l in lines_at(r, "INFO") if l.startswith("gave back")) == sorted(
        f"gave back Grafana's original: /usr/share/grafana/{n}" for n in changed)


def test_unconfigure_after_an_upgrade_leaves_the_upgraded_files(web):
    sb = web
    shipped = web_bytes(sb)
    assert sb.run("-c", "g").returncode == 0
    upgrade(sb)
    upgraded = web_bytes(sb)
    r = sb.run("-u", "g", "-ll", "debug")
    assert r.returncode == 0, r.stdout + r.stderr
    # What the upgrade brought stays as it is; what it left branded is Grafana's again.
    now = web_bytes(sb)
    for name in ("public/views/index.html", "public/build/app.77aa0b1c.js", "public/build/5125.0fe1d2c3.js"):
        assert now[name] == upgraded[name], name
    assert now == {**{n: b for n, b in shipped.items() if not n.startswith("public/build/")},
                   **{n: b for n, b in upgraded.items() if n.startswith("public/build/") or n.endswith("index.html")}}
    dropped = [l for l in lines_at(r, "DEBUG") if l.startswith("Grafana's original dropped")]
    assert "Grafana's original dropped, the file changed since: /usr/share/grafana/public/views/index.html" in dropped
    assert len(dropped) == 4  # the start page and the three bundles that are gone
    assert kept_files(sb) == []


def test_configure_after_an_upgrade_brands_and_gives_back_the_new_release(web):
    sb = web
    shipped = web_bytes(sb)
    assert sb.run("-c", "g").returncode == 0
    upgrade(sb)
    # The new release as it would stand without the tool: its new files, the others as shipped.
    release = {**{n: b for n, b in shipped.items() if not n.startswith("public/build/")},
               **{n: b for n, b in web_bytes(sb).items() if n.startswith("public/build/") or n.endswith("index.html")}}
    r = sb.run("-c", "g")
    assert r.returncode == 0, r.stdout + r.stderr
    assert sb.read(f"{BUILD}/app.77aa0b1c.js").startswith('e.AppTitle="Quellon";var w="Welcome to the Monitoring')
    assert sb.read(f"{BUILD}/5125.0fe1d2c3.js") == f'n={{h1:"{WELCOME}"}};\n'
    assert "<title>Grafana 10</title>" in sb.read(START) and LOADING in sb.read(START)
    assert sb.run("-u", "g").returncode == 0
    assert web_bytes(sb) == release
    assert kept_files(sb) == []
