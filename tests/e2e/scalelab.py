"""A network of many node hosts, Prometheus servers of their own and a central store, for the
discovery file, shards and remote_write, end to end with Debian's real programs.

A hub namespace holds a bridge. On it hang: one namespace holding every host address (one real
node exporter answers on all of them, as a host of each would), one namespace running Debian's
victoria-metrics as the central store (on an address of the bridge and its own loopback), and a
namespace per Prometheus server. The program runs in a server's namespace through the sandbox,
so that 127.0.0.1:9090 is that server; the server itself runs in the same network namespace and
in a mount namespace of its own, where the sandbox's /etc/prometheus is /etc/prometheus, so it
reads exactly the files the program writes. The sandbox's systemctl stand-in sends the server
SIGHUP for a reload, as Debian's unit does. Nothing leaves these namespaces.
"""
import json
import os
import secrets
import shlex
import shutil
import subprocess
import sys
import tempfile
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "system"))

from container import wait_for as wait_until  # noqa: E402
from promnet import take_down  # noqa: E402

HERE = Path(__file__).resolve().parent
PYTHON = "/usr/bin/python3"
PROMETHEUS = "/usr/bin/prometheus"
VICTORIA_METRICS = "/usr/bin/victoria-metrics"
NODE_EXPORTER = "/usr/bin/prometheus-node-exporter"
STORE_ADDRESS = "10.216.255.1"
STORE_WRITE = f"http://{STORE_ADDRESS}:8428/api/v1/write"

# The first server's configuration: a short scrape interval, so that a test sees samples soon.
CONFIG = """global:
  scrape_interval: 2s

scrape_configs:
  - job_name: "prometheus"
    static_configs:
      - targets: ["localhost:9090"]
"""


def sh(*args, check=True, input=None):
    return subprocess.run(list(args), check=check, capture_output=True, text=True, input=input)


def wait_for(what, probe, timeout=60, every=0.2):
    """probe's first true value within timeout."""
    return wait_until(what, probe, timeout, every)


def get_json(ns, url, timeout=10):
    r = sh("ip", "netns", "exec", ns, "curl", "--silent", "--noproxy", "*", "--max-time", str(timeout), url, check=False)
    if r.returncode != 0 or not r.stdout:
        return None
    try:
        return json.loads(r.stdout)
    except ValueError:
        return None


class Lab:
    """hosts: how many host addresses, 150 per /24 from 10.216.1.0 (every one of them answers, so
    that the scan waits for no silent address)."""

    def __init__(self, hosts=300):
        self.tag = secrets.token_hex(3)
        self.ns = {k: f"tavi-{self.tag}-{k}" for k in ("hub", "hosts", "store")}
        self.blocks = (hosts + 149) // 150
        self.addresses = [f"10.216.{1 + i // 150}.{i % 150}" for i in range(hosts)]
        self.dir = Path(tempfile.mkdtemp(prefix="tavi-scale-", dir="/var/tmp"))
        self.procs = []
        self.stores = []
        self.servers = []
        self.links = 0

    @property
    def scan_target(self):
        """The nmap octet range of exactly the host addresses (a multiple of 150)."""
        return f"10.216.1-{self.blocks}.0-149"

    def _link(self, ns, addresses):
        self.links += 1
        hub_end = f"p{self.links}"
        sh("ip", "-n", self.ns["hub"], "link", "add", hub_end, "type", "veth", "peer", "name", "eth0", "netns", ns)
        sh("ip", "-n", self.ns["hub"], "link", "set", hub_end, "master", "br0", "up")
        sh("ip", "-n", ns, "-batch", "-", input="".join(f"addr add {a}/16 dev eth0\n" for a in addresses))
        sh("ip", "-n", ns, "link", "set", "eth0", "up")
        sh("ip", "-n", ns, "link", "set", "lo", "up")

    def spawn(self, ns, argv, log, mount_etc=None):
        """A process in ns (with the sandbox's /etc/prometheus as /etc/prometheus where mount_etc
        names it), its output in the lab's log file log."""
        prefix = ["ip", "netns", "exec", ns]
        if mount_etc:
            script = f"mount --bind {shlex.quote(str(mount_etc))} /etc/prometheus && exec {shlex.join(argv)}"
            argv = ["unshare", "--mount", "--", "bash", "-c", script]
        out = open(self.dir / log, "w")
        p = subprocess.Popen(prefix + list(argv), stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        self.procs.append(p)
        return p

    def up(self):
        try:
            for ns in self.ns.values():
                sh("ip", "netns", "add", ns)
            sh("ip", "-n", self.ns["hub"], "link", "add", "br0", "type", "bridge")
            sh("ip", "-n", self.ns["hub"], "link", "set", "br0", "up")
            self._link(self.ns["hosts"], self.addresses)
            self._link(self.ns["store"], [STORE_ADDRESS])
            self.spawn(self.ns["hosts"], ["nice", "-n", "-5", NODE_EXPORTER, "--web.listen-address=:9100",
                                          "--collector.disable-defaults", "--collector.loadavg",
                                          "--web.max-requests=0"], "exporter.log")
            self.add_store(8428)
        except BaseException:
            self.down()
            raise
        return self

    def add_store(self, port, *flags):
        """victoria-metrics on STORE_ADDRESS:port (flags such as its basic authentication); its
        write URL."""
        self.stores.append(self.spawn(self.ns["store"], [
            VICTORIA_METRICS, f"-storageDataPath={self.dir / f'store{port}'}", f"-httpListenAddr={STORE_ADDRESS}:{port}",
            "-search.latencyOffset=1s", *flags], f"store{port}.log"))
        # Any answer will do: where it asks for a password it answers 401.
        wait_for("the store", lambda: sh("ip", "netns", "exec", self.ns["store"], "curl", "--silent",
                                         "--noproxy", "*", f"http://{STORE_ADDRESS}:{port}/health",
                                         check=False).returncode == 0)
        return f"http://{STORE_ADDRESS}:{port}/api/v1/write"

    def server_namespace(self, name):
        """A namespace for a Prometheus server and the program, on the hub, with loopback up."""
        ns = f"tavi-{self.tag}-{name}"
        self.ns[name] = ns
        sh("ip", "netns", "add", ns)
        self._link(ns, [f"10.216.254.{self.links}"])
        # nmap looks up every host's name: an answer at once, not a time-out per host.
        dns = subprocess.Popen(["ip", "netns", "exec", ns, PYTHON, str(HERE / "nxdomain_dns.py"), "127.0.0.1"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(dns)
        if dns.stdout.readline().strip() != "ready":
            raise RuntimeError("name server did not start")
        return ns

    def query_store(self, expr):
        doc = get_json(self.ns["store"], f"http://{STORE_ADDRESS}:8428/api/v1/query?query=" + urllib.parse.quote(expr))
        return doc["data"]["result"] if doc and doc.get("status") == "success" else None

    def stop_servers(self):
        """Stops the Prometheus servers, before their sandboxes go: a queue whose password file is
        gone retries, and its server would take a minute to stop."""
        for p in self.servers:
            p.terminate()
        for p in self.servers:
            p.wait(timeout=70)
            self.procs.remove(p)
        self.servers = []

    def down(self):
        # The servers first, while the store still takes what their queues hold: against a dead
        # store a server flushes for a minute before it stops.
        take_down([p for p in self.procs if p not in self.stores], [], wait=70)
        take_down(self.stores, reversed(list(self.ns.values())), wait=70)
        self.procs, self.stores = [], []
        shutil.rmtree(self.dir, ignore_errors=True)


class Server:
    """Debian's Prometheus for one sandbox, in its own namespace on the lab."""

    def __init__(self, lab, sb, name, config=CONFIG):
        self.lab, self.sb = lab, sb
        self.ns = lab.server_namespace(name)
        sb.write("/etc/prometheus/prometheus.yml", config)
        sb.set_unit("prometheus", enabled=True, active=True)
        sb.reloadable("prometheus")
        self.pidfile = sb.root / f"{name}.pid"
        # A reload is SIGHUP to the server, as Debian's unit sends it; the stand-in records it.
        standin = sb.root / "bin" / "systemctl-standin"
        if not standin.exists():
            os.rename(sb.root / "bin" / "systemctl", standin)
        sb.stub("systemctl", f"""#!/bin/bash
if [ "$1" = reload ] && [ "$2" = prometheus ]; then kill -HUP "$(cat {shlex.quote(str(self.pidfile))})"; fi
exec {shlex.quote(str(standin))} "$@"
""")
        data = lab.dir / f"{name}-data"
        self.proc = lab.spawn(self.ns, [PROMETHEUS, "--config.file=/etc/prometheus/prometheus.yml",
                                        f"--storage.tsdb.path={data}", "--web.listen-address=127.0.0.1:9090"],
                              f"{name}.log", mount_etc=sb.path("/etc/prometheus"))
        lab.servers.append(self.proc)
        # The process that ends up as Prometheus is the shell's exec: its pid is the one started.
        self.pidfile.write_text(str(self.proc.pid))
        wait_for(f"{name} ready", lambda: self.api("/api/v1/status/buildinfo"))

    def api(self, path):
        doc = get_json(self.ns, "http://127.0.0.1:9090" + path)
        return doc["data"] if doc and doc.get("status") == "success" else None

    def targets(self, state="any"):
        return self.api(f"/api/v1/targets?state={state}") or {"activeTargets": [], "droppedTargets": []}

    def log(self):
        return (self.lab.dir / f"{self.ns.rsplit('-', 1)[1]}.log").read_text(errors="replace")
