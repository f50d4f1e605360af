"""A working monitoring stack on a private loopback, for -status.

One network namespace of its own holds only loopback. In it run the real Prometheus (scraping
every second), the real node exporter of this host (behind a small relay that adds the systemd
collector's success, since the sandbox has no systemd bus for it to read), a second real node
exporter standing for another host, and a stand-in of Grafana's health answer. The program
runs in the same namespace through the sandbox, so 127.0.0.1 is this stack and nothing else.
"""
import json
import secrets
import subprocess
import tempfile
import time
import urllib.request
from pathlib import Path

PROMETHEUS = "/usr/bin/prometheus"
NODE_EXPORTER = "/usr/bin/prometheus-node-exporter"
PYTHON = "/usr/bin/python3"

RELAY = """
import http.server, sys, urllib.request
upstream = sys.argv[2]
direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = direct.open(upstream + self.path, timeout=5).read()
        body += b'node_scrape_collector_success{collector="systemd"} 1\\n'
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; version=0.0.4")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a):
        pass
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), H).serve_forever()
"""

GRAFANA = """
import http.server, json, sys, time
mode = sys.argv[2]
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if mode == "silent":
            time.sleep(3600)
        body = json.dumps({"commit": "stand-in", "database": mode, "version": "10.0.0"}).encode()
        self.send_response(200 if mode == "ok" else 503)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a):
        pass
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), H).serve_forever()
"""

CONFIG = """global:
  scrape_interval: 1s
  evaluation_interval: 1s

scrape_configs:
  - job_name: "prometheus"
    static_configs:
      - targets: ["localhost:9090"]

  - job_name: "node_1"
    static_configs:
      - targets: ["127.0.0.1:9100"]

  - job_name: "node_2"
    static_configs:
      - targets: ["127.0.0.1:9102"]
"""


def sh(*args, check=True):
    return subprocess.run(list(args), check=check, capture_output=True, text=True)


class Stack:
    """listen: where Prometheus listens; an address off loopback is given to an interface of
    the namespace's own (one end of a veth pair whose both ends stay inside), so it is an
    address of the host the program runs on, and leads nowhere else."""

    def __init__(self, textfile_dir, listen="127.0.0.1:9090"):
        self.ns = f"tavi-st-{secrets.token_hex(3)}"
        self.dir = Path(tempfile.mkdtemp(prefix="tavi-stack-", dir="/var/tmp"))
        self.textfile_dir = textfile_dir
        self.listen = listen
        self.procs = {}

    def _spawn(self, name, *argv):
        log = open(self.dir / f"{name}.log", "w")
        self.procs[name] = subprocess.Popen(["ip", "netns", "exec", self.ns, *argv], stdin=subprocess.DEVNULL,
                                            stdout=log, stderr=subprocess.STDOUT)

    def up(self):
        sh("ip", "netns", "add", self.ns)
        try:
            sh("ip", "-n", self.ns, "link", "set", "lo", "up")
            host = self.listen.rsplit(":", 1)[0]
            if not host.startswith("127."):
                sh("ip", "-n", self.ns, "link", "add", "own0", "type", "veth", "peer", "name", "own1")
                sh("ip", "-n", self.ns, "addr", "add", f"{host}/32", "dev", "own0")
                for end in ("own0", "own1"):
                    sh("ip", "-n", self.ns, "link", "set", end, "up")
            (self.dir / "prometheus.yml").write_text(CONFIG.replace("localhost:9090", self.listen))
            self._spawn("prometheus", PROMETHEUS, f"--config.file={self.dir / 'prometheus.yml'}",
                        f"--storage.tsdb.path={self.dir / 'data'}", f"--web.listen-address={self.listen}")
            self._spawn("exporter", NODE_EXPORTER, "--web.listen-address=127.0.0.1:9101",
                        "--collector.disable-defaults", "--collector.textfile", "--collector.time",
                        f"--collector.textfile.directory={self.textfile_dir}")
            self._spawn("relay", PYTHON, "-c", RELAY, "9100", "http://127.0.0.1:9101")
            self._spawn("other", NODE_EXPORTER, "--web.listen-address=127.0.0.1:9102",
                        "--collector.disable-defaults", "--collector.time")
            self.grafana("ok")
            self.wait_targets({"prometheus": "up", "node_1": "up", "node_2": "up"})
        except BaseException:
            self.down()
            raise
        return self

    def grafana(self, mode):
        """Grafana's health answer from now on: ok, failing (503) or silent (never answers)."""
        self.stop("grafana")
        self._spawn("grafana", PYTHON, "-c", GRAFANA, "3000", mode)
        self._wait_port(3000)

    def _wait_port(self, port):
        deadline = time.monotonic() + 20
        while sh("ip", "netns", "exec", self.ns, "bash", "-c", f"exec 3<>/dev/tcp/127.0.0.1/{port}",
                 check=False).returncode != 0:
            assert time.monotonic() < deadline, f"nothing listens on 127.0.0.1:{port}"
            time.sleep(0.1)

    def api(self, path):
        r = sh("ip", "netns", "exec", self.ns, "curl", "--silent", "--max-time", "5", f"http://{self.listen}" + path,
               check=False)
        if r.returncode != 0 or not r.stdout:
            return None
        try:
            return json.loads(r.stdout)
        except ValueError:
            return None  # still starting: its answer is "Service Unavailable", not JSON

    def target_health(self):
        doc = self.api("/api/v1/targets?state=active")
        if not doc:
            return {}
        return {t["labels"]["job"]: (t["health"], t["lastError"]) for t in doc["data"]["activeTargets"]}

    def wait_targets(self, want, timeout=120):
        deadline = time.monotonic() + timeout
        while True:
            health = self.target_health()
            if {job: h for job, (h, _) in health.items()} == want:
                return health
            for name, p in self.procs.items():
                assert p.poll() is None or name in ("other", "exporter", "relay", "prometheus"), \
                    f"{name} ended: " + (self.dir / f"{name}.log").read_text()[-2000:]
            assert time.monotonic() < deadline, f"targets {health} never became {want}"
            time.sleep(0.3)

    def stop(self, name):
        p = self.procs.pop(name, None)
        if p and p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    def down(self):
        for name in list(self.procs):
            self.stop(name)
        sh("ip", "netns", "del", self.ns, check=False)
        subprocess.run(["rm", "-rf", str(self.dir)])
