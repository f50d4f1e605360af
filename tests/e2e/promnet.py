"""A test network of node hosts, each in its own network namespace, for node discovery.

A hub namespace holds a bridge; every host namespace and the scanner namespace hang on it
by a veth pair made inside the namespaces, so the machine's own network is never touched.
The subnets exist only inside these namespaces. The scanner namespace has no other link, so
whatever runs there can reach the test hosts and nothing else.

Used by the end-to-end suite and by the benchmark (python3 promnet.py up|down NAME).
"""
import json
import os
import secrets
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
NODE_EXPORTER = "/usr/bin/prometheus-node-exporter"
PYTHON = "/usr/bin/python3"
PORT = 9100

SCANNER_ADDRESSES = ["10.213.0.1/24", "10.213.1.1/24"]  # the first gives the default -n
# name -> (address, what listens on the port)
HOSTS = {
    "s": ("10.213.0.3", "slow"),        # first in scan order, answers last (after half a second)
    "a": ("10.213.0.5", "exporter"),
    "b": ("10.213.1.5", "exporter"),    # same last number as a, other subnet
    "c": ("10.213.0.7", "exporter"),
    "d": ("10.213.0.12", "exporter"),
    "e": ("10.213.0.20", "nothing"),    # up, port closed
    "f": ("10.213.0.30", "error"),      # answers every request with HTTP 500
    "g": ("10.213.0.40", "silent"),     # takes connections, never answers
}

SILENT_SERVER = """
import socket, sys, time
s = socket.socket()
s.bind((sys.argv[1], int(sys.argv[2])))
s.listen(64)
time.sleep(1e9)
"""

ERROR_SERVER = """
import http.server, sys
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_error(500, "exporter broken")
    def log_message(self, *a):
        pass
http.server.HTTPServer((sys.argv[1], int(sys.argv[2])), H).serve_forever()
"""


SLOW_SERVER = """
import http.server, sys, time
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        time.sleep(0.5)
        body = b"# slow exporter\\nup 1\\n"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a):
        pass
http.server.ThreadingHTTPServer((sys.argv[1], int(sys.argv[2])), H).serve_forever()
"""


def sh(*args, check=True):
    return subprocess.run(list(args), check=check, capture_output=True, text=True)


def take_down(procs, namespaces, wait=5):
    """Stops the processes (killed after wait seconds) and deletes the namespaces."""
    for p in procs:
        if p.poll() is None:
            p.terminate()
    for p in procs:
        try:
            p.wait(timeout=wait)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
    for ns in namespaces:
        sh("ip", "netns", "del", ns, check=False)


class NodeNet:
    def __init__(self, tag=None):
        self.tag = tag or secrets.token_hex(3)
        self.hub = f"tavi-{self.tag}-hub"
        self.scanner = f"tavi-{self.tag}-scan"
        self.hosts = {n: f"tavi-{self.tag}-{n}" for n in HOSTS}
        self.procs = []

    @property
    def namespaces(self):
        return [self.scanner, *self.hosts.values(), self.hub]

    def addresses(self, kind=None):
        return [a for a, k in HOSTS.values() if kind is None or k == kind]

    # ---- building --------------------------------------------------------------------------
    def _link(self, ns, index, addresses):
        hub_end = f"p{index}"
        sh("ip", "-n", self.hub, "link", "add", hub_end, "type", "veth", "peer", "name", "eth0", "netns", ns)
        sh("ip", "-n", self.hub, "link", "set", hub_end, "master", "br0", "up")
        for a in addresses:
            sh("ip", "-n", ns, "addr", "add", a, "dev", "eth0")
        sh("ip", "-n", ns, "link", "set", "eth0", "up")
        sh("ip", "-n", ns, "link", "set", "lo", "up")

    def _spawn(self, ns, *argv):
        p = subprocess.Popen(["ip", "netns", "exec", ns, *argv], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(p)
        return p

    def up(self):
        try:
            for ns in self.namespaces:
                sh("ip", "netns", "add", ns)
            sh("ip", "-n", self.hub, "link", "add", "br0", "type", "bridge")
            sh("ip", "-n", self.hub, "link", "set", "br0", "up")
            self._link(self.scanner, 0, SCANNER_ADDRESSES)
            for i, (name, (address, _)) in enumerate(HOSTS.items(), start=1):
                self._link(self.hosts[name], i, [address + "/24"])
            dns = self._spawn(self.scanner, PYTHON, str(HERE / "nxdomain_dns.py"), "127.0.0.1")
            if dns.stdout.readline().strip() != "ready":
                raise RuntimeError("name server did not start")
            for name, (address, kind) in HOSTS.items():
                if kind == "exporter":
                    # Ahead of the other tests' load, as a host of its own would be: the probe
                    # gives each host one second.
                    self._spawn(self.hosts[name], "nice", "-n", "-10", NODE_EXPORTER,
                                f"--web.listen-address={address}:{PORT}",
                                "--collector.disable-defaults", "--collector.cpu", "--collector.meminfo",
                                "--collector.loadavg")
                elif kind == "error":
                    self._spawn(self.hosts[name], PYTHON, "-c", ERROR_SERVER, address, str(PORT))
                elif kind == "slow":
                    self._spawn(self.hosts[name], PYTHON, "-c", SLOW_SERVER, address, str(PORT))
                elif kind == "silent":
                    self._spawn(self.hosts[name], PYTHON, "-c", SILENT_SERVER, address, str(PORT))
            self._wait_listening()
        except BaseException:
            self.down()
            raise
        return self

    def _wait_listening(self):
        for name, (address, kind) in HOSTS.items():
            if kind == "nothing":
                continue
            deadline = time.monotonic() + 20
            while sh("ip", "netns", "exec", self.hosts[name], "bash", "-c",
                     f"exec 3<>/dev/tcp/{address}/{PORT}", check=False).returncode != 0:
                if time.monotonic() > deadline:
                    raise RuntimeError(f"nothing listens on {address}:{PORT}")
                time.sleep(0.1)

    # ---- taking down -----------------------------------------------------------------------
    def down(self):
        take_down(self.procs, self.namespaces)
        self.procs = []

    def __enter__(self):
        return self.up()

    def __exit__(self, *exc):
        self.down()


def main():
    """up NAME: build, print the namespace names as JSON, stay until stdin closes; then tear down."""
    if len(sys.argv) != 2 or sys.argv[1] != "up":
        sys.exit("usage: promnet.py up   (the network lives until standard input closes)")
    with NodeNet() as net:
        print(json.dumps({"scanner": net.scanner, "hosts": net.hosts}), flush=True)
        sys.stdin.read()


if __name__ == "__main__":
    main()
