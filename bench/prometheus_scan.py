#!/usr/bin/env python3
"""Node discovery at scale: `-c p` against the bare nmap scan of the same simulated network.

Usage (as root): bench/prometheus_scan.py [BINARY] [--sizes 100,1000] [--silent 10] [--runs 5]
                bench/prometheus_scan.py [BINARY] --floor 1000,10000 [--runs 3]
BINARY defaults to $TAVI_BIN.

For each size a network is built in namespaces of its own: a bridge; one namespace holding as
many addresses as the size, with one real node exporter answering on all of them (only its
text-file collector, so that the probe and not the exporter is measured); one namespace holding
the silent hosts, whose port takes connections and never answers once a listener runs there (and
is closed, so not found, before); and the scanner namespace, in which the program runs inside
the end-to-end suites' sandbox (its own /etc/prometheus, /tmp and a systemctl stand-in; promtool
real). hyperfine times, side by side: the bare scan, `-c p` with every host new and with every
host present; then again with the silent listeners on, the bare scan and `-c p` with every host
new. The peak resident memory of the program itself is measured once per case. Everything is
removed afterwards.

With --floor SIZES (multiples of 250, such as 1000,10000) it measures instead, for each size, a
network in which every scanned address answers (10.214.0-B.1-250, the scanner outside it: a
silent address would cost nmap its ARP time-outs and hide the program's own cost) with Debian's
real Prometheus running in the scanner's namespace on the sandbox's /etc/prometheus (a reload is
SIGHUP, as Debian's unit sends it; scraping every hour, see FLOOR_CONFIG): `-c p` with every host new against the floor, a bare nmap
plus one bare parallel curl of the same URLs (the probe overlaps the scan, so their sum is an
upper bound); `-c p` with every host present against the bare scan; Prometheus's /-/ready polled
every 0.1 s through all runs; and the program's peak memory.
"""
import argparse
import ipaddress
import json
import os
import secrets
import shlex
import signal
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from promnet import take_down  # noqa: E402
from sandbox import Sandbox  # noqa: E402

NODE_EXPORTER = "/usr/bin/prometheus-node-exporter"
PYTHON = "/usr/bin/python3"
PORT = 9100
BASE = ipaddress.IPv4Address("10.214.0.0")
DEFAULT_CONFIG = """global:
  scrape_interval: 15s

scrape_configs:
  - job_name: "prometheus"
    static_configs:
      - targets: ["localhost:9090"]
"""

def silent_server(port):
    """A listener on port that takes every connection and holds it without a word, so that the
    port stays open for nmap (a full accept queue would make it look filtered) and a request
    never gets an answer."""
    return """
import socket
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", %d))
s.listen(1024)
held = []
while True:
    held.append(s.accept()[0])
""" % port


def sh(*args, check=True, input=None):
    return subprocess.run(list(args), check=check, capture_output=True, text=True, input=input)


class Network:
    """size answering exporters and `silent` more hosts in the smallest block that holds them
    and the scanner, from 10.214.0.0."""

    def __init__(self, size, silent):
        self.size, self.silent = size, silent
        prefix = 32
        while 2 ** (32 - prefix) < size + silent + 3:  # network, broadcast, scanner
            prefix -= 1
        self.net = ipaddress.IPv4Network(f"{BASE}/{prefix}")
        tag = secrets.token_hex(3)
        self.ns = {k: f"tavi-bench-{tag}-{k}" for k in ("hub", "scan", "exp", "silent")}
        self.procs = []
        self.silent_proc = None

    def address(self, index):
        return str(BASE + index)

    @property
    def exporters(self):
        return [self.address(i) for i in range(1, self.size + 1)]

    @property
    def silent_hosts(self):
        return [self.address(i) for i in range(self.size + 1, self.size + self.silent + 1)]

    @property
    def scanner(self):
        return self.ns["scan"]

    def _link(self, ns, index, addresses):
        hub_end = f"p{index}"
        sh("ip", "-n", self.ns["hub"], "link", "add", hub_end, "type", "veth", "peer", "name", "eth0", "netns", ns)
        sh("ip", "-n", self.ns["hub"], "link", "set", hub_end, "master", "br0", "up")
        batch = "".join(f"addr add {a}/{self.net.prefixlen} dev eth0\n" for a in addresses)
        sh("ip", "-n", ns, "-batch", "-", input=batch)
        sh("ip", "-n", ns, "link", "set", "eth0", "up")
        sh("ip", "-n", ns, "link", "set", "lo", "up")

    def _spawn(self, ns, *argv):
        p = subprocess.Popen(["ip", "netns", "exec", ns, *argv], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def _wait_port(self, address, open_):
        deadline = time.monotonic() + 30
        while (sh("ip", "netns", "exec", self.scanner, "bash", "-c", f"exec 3<>/dev/tcp/{address}/{PORT}",
                  check=False).returncode == 0) != open_:
            if time.monotonic() > deadline:
                raise RuntimeError(f"{address}:{PORT} did not become {'open' if open_ else 'closed'}")
            time.sleep(0.1)

    def up(self):
        try:
            for ns in self.ns.values():
                sh("ip", "netns", "add", ns)
            sh("ip", "-n", self.ns["hub"], "link", "add", "br0", "type", "bridge")
            sh("ip", "-n", self.ns["hub"], "link", "set", "br0", "up")
            scanner = self.address(self.net.num_addresses - 2)
            self._link(self.scanner, 0, [scanner])
            self._link(self.ns["exp"], 1, self.exporters)
            self._link(self.ns["silent"], 2, self.silent_hosts)
            # Room for a neighbour entry per host, where the kernel keeps these per namespace.
            for setting in ("gc_thresh1=4096", "gc_thresh2=8192", "gc_thresh3=16384"):
                sh("ip", "netns", "exec", self.scanner, "sysctl", "-qw", f"net.ipv4.neigh.default.{setting}",
                   check=False)
            # Scanners look up every host's name: an answer at once, as from a real name server.
            dns = subprocess.Popen(["ip", "netns", "exec", self.scanner, PYTHON,
                                    str(ROOT / "tests" / "e2e" / "nxdomain_dns.py"), "127.0.0.1"],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            self.procs.append(dns)
            if dns.stdout.readline().strip() != "ready":
                raise RuntimeError("name server did not start")
            # No limit on parallel requests: each host has an exporter of its own, which would
            # not turn a probe away with 503 as one exporter for all of them does beyond 40.
            self._spawn(self.ns["exp"], NODE_EXPORTER, f"--web.listen-address=:{PORT}",
                        "--collector.disable-defaults", "--collector.textfile", "--web.max-requests=0")
            self._wait_port(self.exporters[0], True)
        except BaseException:
            self.down()
            raise
        return self

    def silent_on(self):
        self.silent_proc = self._spawn(self.ns["silent"], PYTHON, "-c", silent_server(PORT))
        for address in self.silent_hosts:
            self._wait_port(address, True)

    def down(self):
        take_down(self.procs, self.ns.values())
        self.procs = []


class DenseNetwork(Network):
    """size answering exporters (a multiple of 250) on every address of 10.214.0-B.1-250, and
    nothing else in that range; the scanner is 10.214.255.254."""

    def __init__(self, size):
        if size <= 0 or size % 250:
            raise SystemExit(f"--floor sizes are multiples of 250, not {size}")
        super().__init__(size, 0)
        self.net = ipaddress.IPv4Network(f"{BASE}/16")
        self.blocks = size // 250

    @property
    def exporters(self):
        return [str(BASE + 256 * (i // 250) + 1 + i % 250) for i in range(self.size)]

    @property
    def silent_hosts(self):
        return []

    @property
    def target(self):
        """The nmap octet range of exactly the exporters."""
        return f"{BASE.exploded.rsplit('.', 2)[0]}.0-{self.blocks - 1}.1-250"


PROMETHEUS = "/usr/bin/prometheus"
# The one exporter that answers for every host keeps a connection open per scraping target, and
# its descriptors end at the machine's limit (20,000 here) long before 10,000 hosts of their own
# would: scraped every hour, the targets connect a few at a time while the bench runs.
FLOOR_CONFIG = DEFAULT_CONFIG.replace("scrape_interval: 15s", "scrape_interval: 1h")

# Polls Prometheus's /-/ready every 0.1 s until SIGTERM; then prints "ready N not-ready M".
READY_POLLER = """
import signal, sys, time, urllib.request
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
counts = [0, 0]
def stop(*_):
    print("ready %d not-ready %d" % tuple(counts), flush=True)
    sys.exit(0)
signal.signal(signal.SIGTERM, stop)
while True:
    try:
        with opener.open("http://127.0.0.1:9090/-/ready", timeout=1) as answer:
            counts[answer.status != 200] += 1
    except Exception:
        counts[1] += 1
    time.sleep(0.1)
"""


def start_prometheus(net, sb):
    """Debian's Prometheus in the scanner's namespace, reading the sandbox's /etc/prometheus as
    its own; the sandbox's systemctl stand-in sends it SIGHUP for a reload."""
    pidfile = sb.root / "prometheus.pid"
    standin = sb.root / "bin" / "systemctl-standin"
    os.rename(sb.root / "bin" / "systemctl", standin)
    sb.stub("systemctl", f"""#!/bin/bash
if [ "$1" = reload ] && [ "$2" = prometheus ]; then kill -HUP "$(cat {shlex.quote(str(pidfile))})"; fi
exec {shlex.quote(str(standin))} "$@"
""")
    argv = [PROMETHEUS, "--config.file=/etc/prometheus/prometheus.yml", f"--storage.tsdb.path={sb.root / 'prometheus-data'}",
            "--web.listen-address=127.0.0.1:9090"]
    script = f"mount --bind {shlex.quote(str(sb.path('/etc/prometheus')))} /etc/prometheus && exec {shlex.join(argv)}"
    # ip netns exec, unshare and the shell's exec all keep the process: its pid is Prometheus's.
    proc = net._spawn(net.scanner, "unshare", "--mount", "--", "bash", "-c", script)
    pidfile.write_text(str(proc.pid))
    deadline = time.monotonic() + 60
    while sh("ip", "netns", "exec", net.scanner, "curl", "--silent", "--fail", "--noproxy", "*",
             "http://127.0.0.1:9090/-/ready", check=False).returncode != 0:
        if time.monotonic() > deadline or proc.poll() is not None:
            raise RuntimeError("Prometheus did not become ready")
        time.sleep(0.2)
    return proc


def bench_floor(size, runs):
    """-c p at size new hosts against the bare scan plus the bare probe, with a real Prometheus."""
    net = DenseNetwork(size)
    sb = Sandbox()
    poller = None
    try:
        net.up()
        target = net.target
        conf = "/etc/prometheus/prometheus.yml"
        targets = "/etc/prometheus/tavi-monitoring.targets.yml"
        new_yml, present_yml, present_targets = sb.root / "new.yml", sb.root / "present.yml", sb.root / "present.targets.yml"
        new_yml.write_text(FLOOR_CONFIG)
        sb.write(conf, FLOOR_CONFIG)
        sb.set_unit("prometheus", enabled=True, active=True)
        sb.reloadable("prometheus")
        start_prometheus(net, sb)
        peak_script = sb.carry(ROOT / "bench" / "peak_rss.py")
        program = sb.command("-c", "p", "-n", target)

        keep_present(sb, net, program, size, present_yml, present_targets)
        urls = sb.root / "urls.conf"
        urls.write_text("".join(f'url = "http://{a}:{PORT}/metrics"\noutput = "/dev/null"\n' for a in net.exporters))

        bare_scan = f"nmap --open -oG - -p {PORT} {target} >/dev/null"
        # The probe as the program runs it, once over every URL; a host past its second fails it.
        bare_probe = (f"curl --parallel --parallel-immediate --parallel-max 64 --noproxy '*' --silent --no-progress-meter "
                      f"--max-time 1 --config {urls} || true")
        as_new = f"cp {new_yml} {conf} && rm -f {targets}"
        as_present = f"cp {present_yml} {conf} && cp {present_targets} {targets}"
        poller = subprocess.Popen(["ip", "netns", "exec", net.scanner, PYTHON, "-c", READY_POLLER],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        print(f"\n== {size} answering exporters in {target}, a real Prometheus ==")
        res = hyperfine(sb, net, runs, sb.root / "floor.json", [
            ("bare nmap", "true", bare_scan),
            ("bare curl", "true", bare_probe),
            ("-c p, every host new", as_new, program),
            ("-c p, every host present", as_present, program),
        ])
        rss = {"new": peak_rss_kb(sb, net, peak_script, as_new, program),
               "present": peak_rss_kb(sb, net, peak_script, as_present, program)}
        poller.terminate()
        ready = poller.communicate(timeout=10)[0].strip()
        return {"size": size, "results": res, "rss": rss, "ready": ready}
    finally:
        if poller and poller.poll() is None:
            poller.kill()
        net.down()
        sb.cleanup()


def report_floor(results):
    print("\n== against the floor (targets: new <= 1.0 x (bare nmap + bare curl), present <= 1.05 x bare nmap, "
          "Prometheus ready throughout, peak RSS < 100 MB) ==")
    for res in results:
        m = {k: v["mean"] for k, v in res["results"].items()}
        floor = m["bare nmap"] + m["bare curl"]
        new, present = m["-c p, every host new"], m["-c p, every host present"]
        print(f"{res['size']:>6} hosts: bare nmap {m['bare nmap']:.3f} s, bare curl {m['bare curl']:.3f} s, floor {floor:.3f} s; "
              f"new {new:.3f} s = {new / floor:.2f} x floor ({new / m['bare nmap']:.2f} x nmap); "
              f"present {present:.3f} s = {present / m['bare nmap']:.2f} x nmap")
        print(f"{'':>6} peak RSS of the program: " + ", ".join(f"{k} {v / 1024:.1f} MB" for k, v in res["rss"].items()) +
              f"; Prometheus /-/ready: {res['ready']}")


def hyperfine(sb, net, runs, json_path, cases):
    """cases: (name, prepare, command); run by one hyperfine inside the sandbox, in the scanner."""
    argv = ["hyperfine", "--style", "basic", "--warmup", "1", "--runs", str(runs), "--export-json", str(json_path)]
    for _, prepare, _ in cases:
        argv += ["--prepare", prepare]
    for name, _, command in cases:
        argv += [f"--command-name={name}", command]
    r = sb.shell(shlex.join(argv), netns=net.scanner, timeout=7200)
    print(r.stdout, end="")
    if r.returncode != 0:
        raise RuntimeError(f"hyperfine failed:\n{r.stdout}\n{r.stderr}")
    return {x["command"]: x for x in json.loads(json_path.read_text())["results"]}


def peak_rss_kb(sb, net, peak_script, prepare, command):
    r = sb.shell(f"{prepare} && {PYTHON} {shlex.quote(str(peak_script))} {command} >/dev/null", netns=net.scanner)
    for line in r.stderr.splitlines():
        if line.startswith("peak_rss_kb "):
            return int(line.split()[1])
    raise RuntimeError(f"no peak measured:\n{r.stdout}\n{r.stderr}")


def keep_present(sb, net, program, size, present_yml, present_targets):
    """One run first: every exporter gets its group, and the files it leaves are the
    every-host-present case."""
    conf, targets = "/etc/prometheus/prometheus.yml", "/etc/prometheus/tavi-monitoring.targets.yml"
    r = sb.shell(program, netns=net.scanner)
    groups = sb.read(targets).count("- targets:") if sb.exists(targets) else 0
    if r.returncode != 0 or groups != size:
        raise RuntimeError(f"-c p wrote {groups} groups of {size} (exit {r.returncode}):\n{r.stdout}{r.stderr}")
    present_yml.write_text(sb.read(conf))
    present_targets.write_text(sb.read(targets))


def bench(size, silent, runs):
    net = Network(size, silent)
    sb = Sandbox()
    try:
        net.up()
        target = str(net.net)
        conf = "/etc/prometheus/prometheus.yml"
        targets = "/etc/prometheus/tavi-monitoring.targets.yml"
        new_yml, present_yml, present_targets = sb.root / "new.yml", sb.root / "present.yml", sb.root / "present.targets.yml"
        new_yml.write_text(DEFAULT_CONFIG)
        peak_script = sb.carry(ROOT / "bench" / "peak_rss.py")
        sb.write(conf, DEFAULT_CONFIG)
        sb.set_unit("prometheus", enabled=True, active=True)
        sb.reloadable("prometheus")
        program = sb.command("-c", "p", "-n", target)

        keep_present(sb, net, program, size, present_yml, present_targets)

        bare = f"nmap --open -oG - -p {PORT} {target} >/dev/null"
        as_new = f"cp {new_yml} {conf} && rm -f {targets}"
        as_present = f"cp {present_yml} {conf} && cp {present_targets} {targets}"
        print(f"\n== {size} exporters in {target} ==")
        quiet = hyperfine(sb, net, runs, sb.root / "quiet.json", [
            ("bare nmap", "true", bare),
            ("-c p, every host new", as_new, program),
            ("-c p, every host present", as_present, program),
        ])
        rss = {"new": peak_rss_kb(sb, net, peak_script, as_new, program),
               "present": peak_rss_kb(sb, net, peak_script, as_present, program)}

        net.silent_on()
        print(f"\n== {size} exporters and {silent} silent open ports in {target} ==")
        loud = hyperfine(sb, net, runs, sb.root / "silent.json", [
            ("bare nmap", "true", bare),
            ("-c p, every host new", as_new, program),
        ])
        rss["silent"] = peak_rss_kb(sb, net, peak_script, as_new, program)
        return {"size": size, "silent": silent, "quiet": quiet, "loud": loud, "rss": rss}
    finally:
        net.down()
        sb.cleanup()


# Prometheus's own metrics on loopback, as the run reads them to confirm a reload: the last load
# is when the systemctl stand-in last reloaded the unit (it touches the unit's state file).
FAKE_METRICS = """
import http.server, os, sys
stamp = sys.argv[1]
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = ("prometheus_config_last_reload_success_timestamp_seconds %.3f\\n"
                "prometheus_config_last_reload_successful 1\\n" % os.stat(stamp).st_mtime).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
http.server.HTTPServer(("127.0.0.1", 9090), H).serve_forever()
"""


def bench_default_settle(runs):
    """-c p with the default settle time on a /28 whose 13 hosts are new at every run: the
    reload the metrics confirm waits no settle time, so the run stays near the bare scan."""
    net = Network(13, 0)
    sb = Sandbox()
    try:
        net.up()
        target = str(net.net)
        conf = "/etc/prometheus/prometheus.yml"
        new_yml = sb.root / "new.yml"
        new_yml.write_text(DEFAULT_CONFIG)
        sb.write(conf, DEFAULT_CONFIG)
        sb.set_unit("prometheus", enabled=True, active=True)
        sb.reloadable("prometheus")
        net._spawn(net.scanner, PYTHON, "-c", FAKE_METRICS, str(sb.state / "active" / "prometheus"))
        time.sleep(0.5)
        program = sb.command("-settle", "2s", "-c", "p", "-n", target)
        print(f"\n== 13 exporters in {target}, default settle time ==")
        res = hyperfine(sb, net, runs, sb.root / "settle.json", [
            ("bare nmap", "true", f"nmap --open -oG - -p {PORT} {target} >/dev/null"),
            ("-c p, default settle", f"cp {new_yml} {conf} && rm -f /etc/prometheus/tavi-monitoring.targets.yml", program),
        ])
        bare, run = res["bare nmap"]["mean"], res["-c p, default settle"]["mean"]
        print(f"/28, default settle: bare scan {bare:.3f} s; -c p {run:.3f} s = {run / bare:.2f} x (target <= 1.1)")
    finally:
        net.down()
        sb.cleanup()


def report(results):
    print("\n== ratios to the bare scan (targets: new <= 1.3, with silent ports <= 1.3 + 1 s, "
          "present <= 1.05, peak RSS < 30 MB at 1,000) ==")
    for res in results:
        q, l = res["quiet"], res["loud"]
        nmap_q, nmap_l = q["bare nmap"]["mean"], l["bare nmap"]["mean"]
        new, present = q["-c p, every host new"]["mean"], q["-c p, every host present"]["mean"]
        silent = l["-c p, every host new"]["mean"]
        print(f"{res['size']:>5} hosts: bare scan {nmap_q:.3f} s; new {new:.3f} s = {new / nmap_q:.2f} x; "
              f"present {present:.3f} s = {present / nmap_q:.2f} x")
        print(f"{'':>5} with {res['silent']} silent: bare scan {nmap_l:.3f} s; new {silent:.3f} s = "
              f"{silent / nmap_l:.2f} x (1.3 x scan + 1 s = {1.3 * nmap_l + 1:.3f} s)")
        print(f"{'':>5} peak RSS of the program: " +
              ", ".join(f"{k} {v / 1024:.1f} MB" for k, v in res["rss"].items()))


def bench_arguments(doc, add_arguments):
    """The command line of a bench over the simulated network: the binary (or $TAVI_BIN) and
    what add_arguments adds; it also checks for root and makes SIGTERM and SIGHUP take down what
    the bench built."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("binary", nargs="?", default=os.environ.get("TAVI_BIN"))
    add_arguments(parser)
    args = parser.parse_args()
    if not args.binary:
        sys.exit("give the binary as first argument or in TAVI_BIN")
    if os.geteuid() != 0:
        sys.exit("needs root (network namespaces)")
    os.environ["TAVI_BIN"] = str(Path(args.binary).resolve())
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda *_: sys.exit(1))
    return args


def main():
    def add_arguments(parser):
        parser.add_argument("--sizes", default="100,1000")
        parser.add_argument("--silent", type=int, default=10)
        parser.add_argument("--runs", type=int, default=5)
        parser.add_argument("--floor", default="", help="sizes to measure against the floor instead, such as 1000,10000")
    args = bench_arguments(__doc__, add_arguments)
    if args.floor:
        report_floor([bench_floor(int(size), args.runs) for size in args.floor.split(",")])
        return
    results = [bench(int(size), args.silent, args.runs) for size in args.sizes.split(",")]
    report(results)
    bench_default_settle(args.runs)


if __name__ == "__main__":
    main()
