"""Debian's Prometheus and its neighbours run by hand, for the scaling benchmarks.

Everything happens in a private network namespace that the calling process enters first
(enter_private_network), so no port is ever open outside it and every target is a loopback
address: the whole of 127.0.0.0/8 answers on loopback there, so one stand-in exporter listening
on 0.0.0.0:9100 answers for thousands of hosts. Each server gets its own configuration file and
storage in a temporary directory and is pinned to the measured cores; the system's own
Prometheus, its unit and /etc/prometheus are never touched.
"""
import argparse
import atexit
import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "system"))

from container import wait_for as wait_until  # noqa: E402

PROMETHEUS = "/usr/bin/prometheus"
VICTORIA_METRICS = "/usr/bin/victoria-metrics"
NODE_EXPORTER = "/usr/bin/prometheus-node-exporter"
# The two measured cores, and the cores of the stand-in exporters and stores, kept off them.
CORES = os.environ.get("TAVI_BENCH_CORES", "0,1")
HELPER_CORES = os.environ.get("TAVI_BENCH_HELPER_CORES", "2-3")
STORE_CORES = os.environ.get("TAVI_BENCH_STORE_CORES", "4-5")  # a store whose cost is measured
EXPORTER_PORT = 9100
CLONE_NEWNET = 0x40000000
PR_SET_PDEATHSIG = 1
READY_LINE = "Server is ready to receive web requests."


def status_kb(pid, key):
    """A value in kB of /proc/PID/status (VmRSS, VmHWM) of a process we started (taskset execs
    the program, so the pid is the program's)."""
    return int(re.search(rf"^{key}:\s+(\d+)", Path(f"/proc/{pid}/status").read_text(), re.M).group(1))


def cpu_seconds(pid):
    """User and system CPU time of a process so far."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def _die_with_us():
    """In a child before its exec: it gets SIGTERM when the benchmark ends, however it ends."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def start(argv, **kw):
    return subprocess.Popen(list(argv), stdin=subprocess.DEVNULL, preexec_fn=_die_with_us, **kw)


def scratch(prefix):
    """A temporary directory, removed when the benchmark ends if nothing removed it before."""
    path = Path(tempfile.mkdtemp(prefix=prefix, dir="/var/tmp"))
    atexit.register(shutil.rmtree, path, True)
    return path


def lab_arguments(doc, add_arguments):
    """The command line of a bench of this kind (what add_arguments adds); it also checks for
    root, makes SIGTERM and SIGHUP end the bench with its clean-up, and enters the private
    network."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    add_arguments(parser)
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("needs root (network namespaces)")
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda *_: sys.exit(1))
    enter_private_network()
    return args


def enter_private_network():
    """Moves this process (and so all it starts) into a new network namespace with loopback up."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        raise OSError(ctypes.get_errno(), "unshare(CLONE_NEWNET) (run as root)")
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)


def host(i):
    """The i-th stand-in host (i from 0): 127.1.0.1, 127.1.0.2, ... on loopback."""
    n = i + 1
    return f"127.{1 + n // 65536}.{n // 256 % 256}.{n % 256}"


def targets(count):
    return [f"{host(i)}:{EXPORTER_PORT}" for i in range(count)]


def static_jobs(count, port=EXPORTER_PORT):
    """The tool's current form: one job per host, one static target in it."""
    return "".join(f'\n  - job_name: "node_{i + 1}"\n    static_configs:\n      - targets: ["{host(i)}:{port}"]\n'
                   for i in range(count))


def file_sd_groups(count, port=EXPORTER_PORT):
    """The discovery file of the coming form: one target group per host, its job as a label."""
    return "".join(f'- targets: ["{host(i)}:{port}"]\n  labels:\n    job: "node_{i + 1}"\n' for i in range(count))


def config(jobs_text="", global_extra="", tail=""):
    return ("global:\n  scrape_interval: 15s\n  scrape_timeout: 10s\n" + global_extra +
            "\nscrape_configs:\n" + jobs_text + tail)


def get(url, timeout=30, headers=None):
    with urllib.request.urlopen(urllib.request.Request(url, headers=headers or {}), timeout=timeout) as r:
        return r.read().decode()


SAMPLE = re.compile(r"^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{.*\})?\s+(\S+)")


def parse_metrics(text):
    """[(name, labels text, value)] of an exposition, comments left out."""
    out = []
    for line in text.splitlines():
        m = SAMPLE.match(line)
        if m:
            out.append((m.group(1), m.group(2) or "", float(m.group(3))))
    return out


def labels_of(text):
    return dict(re.findall(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"', text))


class Prometheus:
    """One Debian Prometheus of our own: own configuration, storage and loopback port."""

    def __init__(self, port=9090, extra_args=()):
        self.dir = scratch("tavi-scale-prom-")
        self.port = port
        self.url = f"http://127.0.0.1:{port}"
        # The configuration has a directory of its own, as /etc/prometheus: file_sd watches the
        # directories of its files, and any write there (a log, say) makes it read them again.
        self.etc = self.dir / "etc"
        self.etc.mkdir()
        self.config_file = self.etc / "prometheus.yml"
        self.log_file = self.dir / "prometheus.log"
        self.args = [f"--config.file={self.config_file}", f"--storage.tsdb.path={self.dir / 'tsdb'}",
                     f"--web.listen-address=127.0.0.1:{port}"] + list(extra_args)
        self.proc = None
        self.started = None

    def write_config(self, text):
        tmp = self.config_file.with_suffix(".tmp")
        tmp.write_text(text)
        os.replace(tmp, self.config_file)

    def start(self):
        self._log = open(self.log_file, "w")
        self.started = time.monotonic()
        self.proc = start(["taskset", "-c", CORES, PROMETHEUS] + self.args, stdout=self._log, stderr=subprocess.STDOUT)
        return self

    def log(self):
        return self.log_file.read_text(errors="replace")

    def wait_log(self, needle, timeout=1200, after=0):
        """Seconds since start when needle first shows in the log (from character `after` on)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if needle in self.log()[after:]:
                return time.monotonic() - self.started
            if self.proc.poll() is not None:
                raise RuntimeError(f"prometheus ended ({self.proc.returncode}):\n{self.log()[-3000:]}")
            time.sleep(0.01)
        raise RuntimeError(f"no {needle!r} in {timeout}s:\n{self.log()[-3000:]}")

    def wait_ready(self, timeout=1200):
        return self.wait_log(READY_LINE, timeout)

    def metrics(self):
        return parse_metrics(get(self.url + "/metrics"))

    def metric(self, name, **labels):
        for n, lt, v in self.metrics():
            if n == name and all(labels_of(lt).get(k) == w for k, w in labels.items()):
                return v
        return None

    def query(self, expr):
        return json.loads(get(self.url + "/api/v1/query?query=" + urllib.request.quote(expr)))["data"]["result"]

    def api_targets(self, state="any"):
        return json.loads(get(f"{self.url}/api/v1/targets?state={state}", timeout=120))["data"]

    def rss_kb(self):
        return status_kb(self.proc.pid, "VmRSS")

    def stop(self, timeout=120):
        """SIGTERM, then SIGKILL after timeout; returns the seconds the server took to end."""
        if self.proc is None or self.proc.poll() is not None:
            return 0.0
        t0 = time.monotonic()
        self.proc.terminate()
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        return time.monotonic() - t0

    def remove(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


def sighup_reload(prom, timeout=3600):
    """SIGHUP (what `systemctl reload prometheus` sends), then waits until
    prometheus_config_last_reload_success_timestamp_seconds moves, polling /-/ready meanwhile.
    Returns (seconds, the new timestamp, whether /-/ready answered throughout)."""
    before = prom.metric("prometheus_config_last_reload_success_timestamp_seconds")
    mark = len(prom.log())
    ready = True
    t0 = time.monotonic()
    prom.proc.send_signal(signal.SIGHUP)
    while True:
        try:
            get(prom.url + "/-/ready", timeout=5)
        except OSError:
            ready = False
        stamp = prom.metric("prometheus_config_last_reload_success_timestamp_seconds")
        if stamp != before:
            return time.monotonic() - t0, stamp, ready
        if "Error reloading config" in prom.log()[mark:]:
            raise RuntimeError(prom.log()[mark:][-2000:])
        if time.monotonic() - t0 > timeout:
            raise RuntimeError(f"no reload in {timeout}s")
        time.sleep(0.02)


STAND_IN_SERVER = r"""
import glob, http.server, itertools, socket, sys
bodies = itertools.cycle([open(f, "rb").read() for f in sorted(glob.glob(sys.argv[1] + "/body.*"))])
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        data = next(bodies)
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; version=0.0.4")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def log_message(self, *a):
        pass
class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 4096
    def handle_error(self, request, client_address):
        pass  # a scrape that Prometheus gave up on
    def server_bind(self):
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        super().server_bind()
Server(("0.0.0.0", int(sys.argv[2])), Handler).serve_forever()
"""


class StandInExporter:
    """Processes sharing 0.0.0.0:PORT (SO_REUSEPORT) that answer every scrape with a body (one
    body, or the next of a list of them), on the helper cores: one listener answers for every
    loopback address."""

    def __init__(self, body, port=EXPORTER_PORT, workers=2):
        self.dir = scratch("tavi-scale-exp-")
        for i, text in enumerate([body] if isinstance(body, str) else body):
            (self.dir / f"body.{i:03}").write_text(text)
        self.port, self.workers, self.procs = port, workers, []

    def start(self):
        for _ in range(self.workers):
            self.procs.append(run_on_helpers(["python3", "-c", STAND_IN_SERVER, str(self.dir), str(self.port)]))
        wait_until("the stand-in exporter", lambda: _answers(f"http://127.0.0.1:{self.port}/metrics"), 20, 0.05)
        return self

    def stop(self):
        for p in self.procs:
            p.terminate()
        for p in self.procs:
            p.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def _answers(url):
    try:
        get(url, timeout=2)
        return True
    except (OSError, urllib.error.URLError):
        return False


def run_on_helpers(argv, **kw):
    return start(["taskset", "-c", HELPER_CORES] + list(argv), **kw)


class VictoriaMetrics:
    """Debian's victoria-metrics (single node) run by hand on loopback, its data in a temporary
    directory; never the system's service. -search.latencyOffset=1s so that fresh samples are
    queryable at once."""

    def __init__(self, port=8428, extra_args=(), cores=None):
        self.dir = scratch("tavi-scale-vm-")
        self.cores = cores
        self.port = port
        self.url = f"http://127.0.0.1:{port}"
        self.args = [f"-storageDataPath={self.dir / 'data'}", f"-httpListenAddr=127.0.0.1:{port}",
                     "-search.latencyOffset=1s"] + list(extra_args)
        self.proc = None

    def start(self):
        self._log = open(self.dir / "vm.log", "w")
        self.proc = start(["taskset", "-c", self.cores or HELPER_CORES, VICTORIA_METRICS] + self.args,
                          stdout=self._log, stderr=subprocess.STDOUT)
        wait_until("victoria-metrics", lambda: _answers(self.url + "/health"), 30, 0.05)
        return self

    def query(self, expr, headers=None):
        return json.loads(get(self.url + "/api/v1/query?query=" + urllib.request.quote(expr),
                              headers=headers))["data"]["result"]

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(60)

    def remove(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)
