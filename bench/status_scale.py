#!/usr/bin/env python3
"""-status against Debian's real Prometheus scraping thousands of targets, and the size of every
answer it asks for.

Usage (as root): bench/status_scale.py [BINARY] [--size 1000] [--silent 10] [--runs 10]
                 [--layout file|static] [--phases up,down]
BINARY defaults to $TAVI_BIN.

One network namespace holding only loopback: there every target is an address of its own in
127.0.0.0/8 (127.1.0.1, 127.1.0.2, ...), and a few small HTTP servers bound to 0.0.0.0:9100 (one
port shared with SO_REUSEPORT) answer for all of them with a node exporter's page of a few
samples; the silent targets are on port 9101, where a listener takes connections and never
answers. Prometheus runs there by hand on its own configuration and storage, with the tool's
rule file, and scrapes every target every 15 s: as one discovery file with a group per host
labelled job node_N (layout file, one scrape job), or one static job per host as -c p writes them
today (layout static; Prometheus 2.42 needs minutes to load 10,000 of those). The program runs
in the end-to-end suites' sandbox in the same namespace, with Prometheus's unit installed.

Each phase waits for its state, prints the size and time of each answer -status asks for, then
(with --runs above 0) times `-status` and `-status -o json` with hyperfine and measures the
peak resident memory of each once:
  up    every target answered, and each was up at a full minute (the look-back query finds it);
  down  the page servers stopped: every target down with Prometheus's lastError, and NodeDown
        firing for each (its rule waits 2 minutes), so the targets, rules, alerts and look-back
        answers are as large as they get.
Everything is removed afterwards.
"""
import json
import secrets
import subprocess
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench"))

from prometheus_scan import bench_arguments, hyperfine, peak_rss_kb, silent_server  # noqa: E402
from promnet import take_down  # noqa: E402
from sandbox import Sandbox  # noqa: E402

PROMETHEUS = "/usr/bin/prometheus"
PYTHON = "/usr/bin/python3"
PORT, SILENT_PORT = 9100, 9101
PAGE_SERVERS = 4

# A node exporter's page of a few samples for every address; the connection closes after each
# answer, so 20,000 targets hold no idle connections.
PAGE_SERVER = r"""
import asyncio, socket
PAGE = (b"# TYPE node_exporter_build_info gauge\n"
        b'node_exporter_build_info{branch="",goversion="go1.19.8",revision="",version="1.5.0"} 1\n'
        b'node_scrape_collector_success{collector="textfile"} 1\n'
        b"node_load1 0.42\nnode_memory_MemAvailable_bytes 1.2e+09\nnode_time_seconds 1.7e+09\n")
ANSWER = (b"HTTP/1.1 200 OK\r\nContent-Type: text/plain; version=0.0.4\r\nConnection: close\r\n"
          b"Content-Length: %d\r\n\r\n" % len(PAGE)) + PAGE
async def handle(reader, writer):
    try:
        await reader.readuntil(b"\r\n\r\n")
        writer.write(ANSWER)
        await writer.drain()
    except Exception:
        pass
    writer.close()
async def main():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    s.bind(("0.0.0.0", @PORT@))
    s.listen(4096)
    server = await asyncio.start_server(handle, sock=s)
    await server.serve_forever()
asyncio.run(main())
""".replace("@PORT@", str(PORT))


LOOK_BACK = "max by (job, instance) (max_over_time(timestamp(up == 1)[6h:1m])) and on (job, instance) up == 0"
QUESTIONS = ["/-/ready", "/api/v1/status/runtimeinfo", "/api/v1/targets?state=active", "/api/v1/rules",
             "/api/v1/alerts", "/api/v1/alertmanagers", "/api/v1/query?query=" + urllib.parse.quote(LOOK_BACK, safe=""),
             "/metrics"]


def sh(*args, check=True, input=None):
    return subprocess.run(list(args), check=check, capture_output=True, text=True, input=input)


def address(i):
    """The i-th target's address (from 0): 127.1.0.1 onwards, never .0 or .255 in the last part."""
    high, low = divmod(i, 254)
    return f"127.{1 + high // 256}.{high % 256}.{low + 1}"


class LoopbackNet:
    """One namespace: loopback only, the page servers and the silent listener."""

    def __init__(self):
        self.ns = f"tavi-sscale-{secrets.token_hex(3)}"
        self.procs, self.pages = [], []
        self.silent = 0

    @property
    def scanner(self):
        return self.ns  # where hyperfine and the program run

    def spawn(self, *argv, log=subprocess.DEVNULL):
        p = subprocess.Popen(["ip", "netns", "exec", self.ns, *argv],
                             stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        self.procs.append(p)
        return p

    def up(self):
        sh("ip", "netns", "add", self.ns)
        sh("ip", "-n", self.ns, "link", "set", "lo", "up")
        self.spawn(PYTHON, "-c", silent_server(SILENT_PORT))
        self.pages_on()
        return self

    def pages_on(self):
        self.pages = [self.spawn(PYTHON, "-c", PAGE_SERVER) for _ in range(PAGE_SERVERS)]

    def pages_off(self):
        for p in self.pages:
            p.terminate()
            p.wait()
            self.procs.remove(p)
        self.pages = []

    def curl(self, path, out="-", timeout=60):
        return sh("ip", "netns", "exec", self.ns, "curl", "--silent", "--max-time", str(timeout), "--output", out,
                  "--write-out", "%{http_code} %{time_total} %{size_download}", "http://127.0.0.1:9090" + path,
                  check=False)

    def api(self, path):
        r = sh("ip", "netns", "exec", self.ns, "curl", "--silent", "--max-time", "60", "http://127.0.0.1:9090" + path,
               check=False)
        try:
            return json.loads(r.stdout)["data"]
        except (ValueError, KeyError):
            return None

    def query(self, expr):
        data = self.api("/api/v1/query?query=" + urllib.parse.quote(expr, safe=""))
        try:
            return float(data["result"][0]["value"][1])
        except (TypeError, KeyError, IndexError, ValueError):
            return 0.0

    def down(self):
        take_down(self.procs, [self.ns])


def scrape_config(layout, hosts, silent, data):
    """The configuration and, for layout file, the discovery file: job node_N for the N-th host."""
    targets = [(f"node_{i + 1}", f"{h}:{PORT}") for i, h in enumerate(hosts)]
    targets += [(f"node_{len(hosts) + i + 1}", f"{h}:{SILENT_PORT}") for i, h in enumerate(silent)]
    head = ("global:\n  scrape_interval: 15s\n  scrape_timeout: 10s\n  evaluation_interval: 15s\n\n"
            f"rule_files:\n  - \"{data / 'tavi-monitoring.rules.yml'}\"\n\nscrape_configs:\n"
            '  - job_name: "prometheus"\n    static_configs:\n      - targets: ["localhost:9090"]\n')
    if layout == "static":
        return head + "".join(f'\n  - job_name: "{job}"\n    static_configs:\n      - targets: ["{t}"]\n'
                              for job, t in targets)
    groups = [{"targets": [t], "labels": {"job": job}} for job, t in targets]
    (data / "targets.json").write_text(json.dumps(groups))
    return head + (f'\n  - job_name: "tavi-nodes"\n    file_sd_configs:\n      - files: ["{data / "targets.json"}"]\n')


def wait(what, test, timeout):
    deadline = time.monotonic() + timeout
    while not test():
        if time.monotonic() > deadline:
            raise RuntimeError(f"{what}: not within {timeout} s")
        time.sleep(2)


def phase_state(net, phase, total):
    """Waits until the phase's state stands: every target scraped and seen up at a full minute
    (up), or every node target down and NodeDown firing for each (down)."""
    if phase == "up":
        wait("every target scraped", lambda: net.query("count(up)") == total, 900)
        wait("every target up at a full minute",
             lambda: net.query("count(max_over_time(timestamp(up == 1)[6h:1m]))") >= total - net.silent, 900)
    else:
        wait("every node target down", lambda: net.query('count(up{job=~"node_.*"} == 0)') == total - 1, 900)
        wait("NodeDown firing for each",
             lambda: net.query('count(ALERTS{alertname="NodeDown",alertstate="firing"})') == total - 1, 900)


def answer_sizes(net):
    print(f"   {'question':<44} {'HTTP':>4} {'seconds':>8} {'bytes':>11}")
    sizes = {}
    for path in QUESTIONS:
        status, seconds, size = net.curl(path, out="/dev/null").stdout.split()
        sizes[path] = int(size)
        print(f"   {path[:44]:<44} {status:>4} {float(seconds):>8.3f} {int(size):>11,}")
    return sizes


def measure(sb, net, phase, runs):
    program = sb.command("-status")
    check = sb.shell(sb.command("-status", "-o", "json"), netns=net.ns)
    try:
        doc = json.loads(check.stdout)
        t = next(c for s in doc["sections"] for c in s["checks"] if c["id"] == "targets")
        seen = f"it saw {t.get('up')} up, {t.get('down')} down"
    except (ValueError, StopIteration):
        seen = "no report: " + (check.stderr or check.stdout)[-300:]
    print(f"   -status: {seen}, exit {check.returncode}")
    if runs <= 0:
        return None
    times = hyperfine(sb, net, runs, sb.root / f"status-{phase}.json", [
        (f"-status ({phase})", "true", program + " >/dev/null || true"),
        (f"-status -o json ({phase})", "true", program + " -o json >/dev/null || true"),
    ])
    peak_script = sb.carry(ROOT / "bench" / "peak_rss.py")
    rss = {name: peak_rss_kb(sb, net, peak_script, "true", command + " || true")
           for name, command in (("text", program), ("json", program + " -o json"))}
    return times, rss


def bench(size, silent, runs, layout, phases):
    net = LoopbackNet()
    net.silent = silent
    sb = Sandbox()
    data = Path(tempfile.mkdtemp(prefix="tavi-status-bench-", dir="/var/tmp"))
    results = []
    try:
        net.up()
        rules = subprocess.run([str(ROOT / "build" / "alert_rules_tool")], capture_output=True, text=True, check=True)
        (data / "tavi-monitoring.rules.yml").write_text(rules.stdout)
        hosts = [address(i) for i in range(size)]
        quiet = [address(size + i) for i in range(silent)]
        (data / "prometheus.yml").write_text(scrape_config(layout, hosts, quiet, data))
        started = time.monotonic()
        net.spawn(PROMETHEUS, f"--config.file={data / 'prometheus.yml'}", f"--storage.tsdb.path={data / 'tsdb'}",
                  "--web.listen-address=127.0.0.1:9090", log=open(data / "prometheus.log", "w"))
        wait("Prometheus ready", lambda: net.curl("/-/ready", out="/dev/null").stdout.startswith("200"), 1800)
        print(f"== {size} targets and {silent} silent ({layout} layout): Prometheus ready after "
              f"{time.monotonic() - started:.1f} s ==")
        sb.write("/lib/systemd/system/prometheus.service", "[Service]\nExecStart=/usr/bin/prometheus\n")
        sb.set_unit("prometheus", enabled=True, active=True)
        total = size + silent + 1
        for phase in phases:
            if phase == "down":
                net.pages_off()
            phase_state(net, phase, total)
            print(f"-- phase {phase} --")
            sizes = answer_sizes(net)
            results.append((phase, sizes, measure(sb, net, phase, runs)))
        return results
    finally:
        net.down()
        sb.cleanup()
        subprocess.run(["rm", "-rf", str(data)])


def main():
    def add_arguments(parser):
        parser.add_argument("--size", type=int, default=1000)
        parser.add_argument("--silent", type=int, default=10)
        parser.add_argument("--runs", type=int, default=10)
        parser.add_argument("--layout", choices=("file", "static"), default="file")
        parser.add_argument("--phases", default="up")
    args = bench_arguments(__doc__, add_arguments)
    results = bench(args.size, args.silent, args.runs, args.layout, args.phases.split(","))
    print("\n== -status: under 1 s and under 100 MB ==")
    for phase, _, measured in results:
        if not measured:
            continue
        times, rss = measured
        for name, result in times.items():
            print(f"{name}: mean {result['mean']:.3f} s, max {result['max']:.3f} s")
        print(f"peak RSS ({phase}): " + ", ".join(f"{k} {v / 1024:.1f} MB" for k, v in rss.items()))


if __name__ == "__main__":
    main()
