#!/usr/bin/env python3
"""-status against hostile listeners: the peak memory and the time of one run per kind.

Usage (as root): bench/status_hostile.py [BINARY] [--modes deep,huge,drip,labels,many] [--runs 3]
BINARY defaults to $TAVI_BIN.

For each mode of tests/e2e/hostile.py (answers nested 200,000 deep, 60 MB answers, a drip of one
byte every 50 ms, an alert with 200,000 labels and a 15 MB error, 200,000 down targets) the
stand-in listens on Prometheus's, Grafana's and the exporter's ports in a namespace of its own,
and the program runs there in the end-to-end suites' sandbox, every section installed, with the
default time limits. Each run's peak resident memory (bench/peak_rss.py) and wall time are
printed; the largest of the runs counts.
"""
import secrets
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench"))

from prometheus_scan import bench_arguments  # noqa: E402
from sandbox import Sandbox  # noqa: E402
from test_status import configured_host  # noqa: E402

PYTHON = "/usr/bin/python3"


def run_mode(mode, runs):
    sb = Sandbox()
    ns = f"tavi-hb-{secrets.token_hex(3)}"
    subprocess.run(["ip", "netns", "add", ns], check=True)
    server = None
    try:
        subprocess.run(["ip", "-n", ns, "link", "set", "lo", "up"], check=True)
        configured_host(sb)
        server = subprocess.Popen(["ip", "netns", "exec", ns, PYTHON, str(ROOT / "tests" / "e2e" / "hostile.py"), mode],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if server.stdout.readline().strip() != "ready":
            raise RuntimeError("the stand-in did not start")
        peak_script = sb.carry(ROOT / "bench" / "peak_rss.py")
        results = []
        for _ in range(runs):
            started = time.monotonic()
            r = sb.shell(f"{PYTHON} {peak_script} {sb.command('-status', '-o', 'json')} >/dev/null", netns=ns)
            seconds = time.monotonic() - started
            peak = next(int(l.split()[1]) for l in r.stderr.splitlines() if l.startswith("peak_rss_kb "))
            results.append((peak, seconds, r.returncode))
        return results
    finally:
        if server:
            server.kill()
            server.wait()
        subprocess.run(["ip", "netns", "delete", ns], check=False)
        sb.cleanup()


def main():
    def add_arguments(parser):
        parser.add_argument("--modes", default="deep,huge,drip,labels,many")
        parser.add_argument("--runs", type=int, default=3)
    args = bench_arguments(__doc__, add_arguments)
    print("== -status against hostile listeners: peak RSS under 100 MB ==")
    for mode in args.modes.split(","):
        results = run_mode(mode, args.runs)
        peak = max(p for p, _, _ in results)
        slowest = max(s for _, s, _ in results)
        print(f"{mode:<7} peak RSS {peak / 1024:6.1f} MB, slowest run {slowest:5.2f} s (sandbox included), "
              f"exit {sorted({c for _, _, c in results})}")


if __name__ == "__main__":
    main()
