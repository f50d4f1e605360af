"""The Russian catalogues as `cmake --install` installs them, end to end: the whole job in Russian
on the real catalogue dashboard, and the English run untouched by their presence."""
import json
import os
import re
import shutil
import subprocess

import pytest

import world
from sandbox import Sandbox, binary, source_dir

LOCALE = "/usr/share/locale/ru/LC_MESSAGES"
DASH = "/var/lib/grafana/dashboards"
DASHBOARDS = [f"{DASH}/DetailedNodesMetrics.json", f"{DASH}/AveragedNodesMetrics.json"]
BUNDLE = "/usr/share/grafana/public/build/app.0123abcd.js"
START = "/usr/share/grafana/public/views/index.html"
JOB = ["-ll", "trace", "-c", "npg", "-n", "127.0.0.1/32"]

LOG_LINE = re.compile(r"^\d\d:\d\d:\d\d \[ (\S+) \] - (.*)$")
CYRILLIC = re.compile("[а-яА-ЯёЁ]")
HOLES = re.compile(r"\{\{[^}]*\}\}|\$\{?[A-Za-z_]\w*\}?")


@pytest.fixture(scope="module")
def catalogues(tmp_path_factory):
    """The .mo files exactly as the install rule of the build puts them below /usr."""
    stage = tmp_path_factory.mktemp("stage")
    p = subprocess.run(["cmake", "--install", str(binary().parent), "--prefix", "/usr"],
                       env={**os.environ, "DESTDIR": str(stage)}, capture_output=True, text=True)
    assert p.returncode == 0, p.stdout + p.stderr
    files = sorted((stage / LOCALE.lstrip("/")).iterdir())
    assert [f.name for f in files] == ["node-exporter-full.mo", "tavi-monitoring.mo"]
    return files


def install(sb, files):
    sb.mkdir(LOCALE)
    for f in files:
        shutil.copy(f, sb.path(f"{LOCALE}/{f.name}"))


def run_job(sb, lang):
    """-c npg with a listener on 127.0.0.1:9100 that the black list names, so that the scan
    finds a node and the Prometheus section has something to say about it."""
    sb.write("/etc/prometheus/black.list", "127.0.0.1\n")
    listener = ("python3 -m http.server 9100 --bind 127.0.0.1 >/dev/null 2>&1 & server=$!; "
                "for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/9100) 2>/dev/null && break; sleep 0.1; done; ")
    return sb.shell(listener + sb.command(*JOB) + '; status=$?; kill "$server"; exit $status', lang=lang)


def log_lines(result):
    return [m.groups() for m in map(LOG_LINE.match, result.plain.splitlines()) if m]


def texts(en, ru, out):
    """(English, Russian) for every non-empty title, description and legend text of two dashboards
    of the same shape."""
    if isinstance(en, dict):
        for key, value in en.items():
            if isinstance(value, str) and value and re.search("description|title|legendFormat", key):
                out.append((value, ru[key]))
            else:
                texts(value, ru[key], out)
    elif isinstance(en, list):
        for a, b in zip(en, ru, strict=True):
            texts(a, b, out)
    return out


def kept_terms():
    """Terms the glossary keeps in English: rows whose two columns are the same."""
    glossary = (source_dir() / "po" / "glossary.md").read_text()
    rows = re.findall(r"^\| (.+?) \| (.+?) \|$", glossary, re.M)
    return sorted({t for en, ru in rows if en == ru for t in en.split(", ")}, key=len, reverse=True)


def english_words(text, kept):
    """Latin words of text outside placeholders, web addresses and kept terms."""
    text = re.sub(r"https?://\S+", " ", HOLES.sub(" ", text))
    for term in kept:
        text = re.sub(r"(?<![A-Za-z])" + re.escape(term) + r"(?![A-Za-z])", " ", text)
    return re.findall(r"[A-Za-z]+", text)


def node_check(path):
    node = shutil.which("node") or shutil.which("nodejs")
    assert node, "node is not installed (scripts/setup.sh installs nodejs)"
    p = subprocess.run([node, "--check", str(path)], capture_output=True, text=True)
    assert p.returncode == 0, p.stderr


@pytest.fixture
def host(sb, catalogues):
    world.everything(sb)
    world.fixture(sb, "node-exporter-full-1860.json")
    install(sb, catalogues)
    return sb


def test_russian_run_on_the_catalogue_dashboard(host):
    sb = host
    r = run_job(sb, "ru_RU.UTF-8")
    assert r.returncode == 0, r.stdout + r.stderr

    # Every line the tool prints is Russian: the level names, and each message, the home
    # dashboard it shows at level debug (data, not a message) aside.
    lines = log_lines(r)
    assert {level for level, _ in lines} == {"ТРАССИРОВКА", "ОТЛАДКА", "ИНФО", "ВНИМАНИЕ"}
    assert [m for _, m in lines if not CYRILLIC.search(m) and not m.startswith("{")] == []
    messages = [m for _, m in lines]
    for expected in ("вход в раздел: NODE-EXPORTER",
                     f"найден node-exporter: {sb.root}/bin/node-exporter",  # node exporter section
                     "пропуск IP: 127.0.0.1",  # Prometheus
                     "разбор EnvironmentFile /etc/default/grafana-server",  # Grafana
                     "найден элемент подвала №3"):
        assert expected in messages, expected

    # The web interface speaks Russian, and the bundle is still valid script.
    node_check(sb.path(BUNDLE))
    assert '"Система мониторинга Tavi приветствует вас"' in sb.read(BUNDLE)
    assert ">Система мониторинга Tavi загружается<" in sb.read(START)

    russian = {}
    for path in DASHBOARDS:
        subprocess.run(["jq", "-e", ".panels | length > 0", str(sb.path(path))], check=True, capture_output=True)
        russian[path] = json.loads(sb.read(path))

    # The same job in English rebuilds both dashboards from the same sources: text for text.
    r = run_job(sb, "C")
    assert r.returncode == 0, r.stdout + r.stderr
    kept = kept_terms()
    for path in DASHBOARDS:
        pairs = texts(json.loads(sb.read(path)), russian[path], [])
        assert len(pairs) > (300 if "Detailed" in path else 10)
        assert [(en, ru) for en, ru in pairs if sorted(HOLES.findall(en)) != sorted(HOLES.findall(ru))] == []
        assert [en for en, ru in pairs if en == ru and english_words(en, kept)] == []
    # The catalogue dashboard's own quoted text made it through whole.
    legends = [ru for en, ru in texts(json.loads(sb.read(DASHBOARDS[0])), russian[DASHBOARDS[0]], [])
               if en.startswith("MaxConn")]
    assert legends == ['MaxConn - предел общего числа соединений TCP (динамический предел обозначается "-1")']


def written_files(sb):
    """Every file the runs left in the sandbox (the catalogues and the backups aside, which hold
    what earlier runs on the same host replaced, and the run lock, which names the last run's
    process): system path -> bytes, the sandbox's own path (the node exporter stand-in's, in its
    unit) made neutral."""
    files = {}
    for sys_path, host_path, _ in sb.writable_roots():
        found = [(sys_path, host_path)] if host_path.is_file() else [
            (sys_path.rstrip("/") + "/" + str(p.relative_to(host_path)), p) for p in host_path.rglob("*")]
        for path, p in found:
            if p.is_file() and not path.startswith(("/usr/share/locale/", "/var/backups/", "/run/tavi-monitoring.lock")):
                files[path] = p.read_bytes().replace(str(sb.root).encode(), b"ROOT")
    return files


def normal_output(sb, result):
    """Standard output without the times of day, the sandbox's own path and the random part of
    temporary names."""
    text = re.sub(r"^\d\d:\d\d:\d\d ", "", result.stdout, flags=re.M).replace(str(sb.root), "ROOT")
    text = re.sub(r"/tmp/(assets|tmp)\.\w+", r"/tmp/\1.X", text)
    # A backup is named after the second it was made in.
    return re.sub(r"(/var/backups/tavi-monitoring/\S+)\.\d{8}T\d{6}Z(\.\d+)?", r"\1.STAMP", text)


# With an English language the catalogues change nothing: output and files byte for byte as
# on a host without them.
@pytest.mark.parametrize("lang", ["C", None], ids=["C", "unset"])
def test_english_run_is_unchanged_by_the_catalogues(host, lang):
    with_catalogues = host
    without = Sandbox()
    try:
        world.everything(without)
        results = [run_job(box, lang) for box in (with_catalogues, without)]
        assert [r.returncode for r in results] == [0, 0], results[0].stdout + results[1].stdout
        assert normal_output(with_catalogues, results[0]) == normal_output(without, results[1])
        assert results[0].stderr == results[1].stderr
        assert written_files(with_catalogues) == written_files(without)
    finally:
        without.cleanup()
