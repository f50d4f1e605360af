#!/usr/bin/env python3
"""-status against a Prometheus that scrapes 1,000 node exporters (and a few that never answer).

Usage (as root): bench/status_scale.py [BINARY] [--size 1000] [--silent 10] [--runs 10]
BINARY defaults to $TAVI_BIN.

The network is the one of bench/prometheus_scan.py: one namespace holding as many addresses as
the size with one real node exporter answering on all, one holding the silent hosts (their port
takes connections and never answers), and the scanner namespace. There the real Prometheus
scrapes every host as a job of its own, as -c p leaves it, and the program runs inside the
end-to-end suites' sandbox with Prometheus's unit installed. Once every target has been scraped,
hyperfine times `-status` and `-status -o json`, and the peak resident memory of each is
measured once. Everything is removed afterwards.
"""
import json
import subprocess
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench"))

from prometheus_scan import PORT, Network, bench_arguments, hyperfine, peak_rss_kb  # noqa: E402
from sandbox import Sandbox  # noqa: E402

PROMETHEUS = "/usr/bin/prometheus"


def config(hosts):
    jobs = "".join(f'\n  - job_name: "node_{h.split(".")[-2]}_{h.split(".")[-1]}"\n    static_configs:\n'
                   f'      - targets: ["{h}:{PORT}"]\n' for h in hosts)
    return ("global:\n  scrape_interval: 15s\n  scrape_timeout: 10s\n\nscrape_configs:\n"
            '  - job_name: "prometheus"\n    static_configs:\n      - targets: ["localhost:9090"]\n' + jobs)


def wait_scraped(net, want, timeout=120):
    deadline = time.monotonic() + timeout
    while True:
        r = subprocess.run(["ip", "netns", "exec", net.scanner, "curl", "--silent", "--max-time", "10",
                            "http://127.0.0.1:9090/api/v1/targets?state=active"], capture_output=True, text=True)
        try:
            targets = json.loads(r.stdout)["data"]["activeTargets"]
        except (ValueError, KeyError):
            targets = []
        scraped = sum(t["health"] != "unknown" for t in targets)
        if len(targets) == want and scraped == want:
            return {h: sum(t["health"] == h for t in targets) for h in ("up", "down")}
        if time.monotonic() > deadline:
            raise RuntimeError(f"{scraped} of {want} targets scraped in time")
        time.sleep(1)


def bench(size, silent, runs):
    net = Network(size, silent)
    sb = Sandbox()
    data = Path(tempfile.mkdtemp(prefix="tavi-status-bench-", dir="/var/tmp"))
    prometheus = None
    try:
        net.up()
        net.silent_on()
        (data / "prometheus.yml").write_text(config(net.exporters + net.silent_hosts))
        prometheus = subprocess.Popen(["ip", "netns", "exec", net.scanner, PROMETHEUS,
                                       f"--config.file={data / 'prometheus.yml'}", f"--storage.tsdb.path={data / 'tsdb'}",
                                       "--web.listen-address=127.0.0.1:9090"],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sb.write("/lib/systemd/system/prometheus.service", "[Service]\nExecStart=/usr/bin/prometheus\n")
        sb.set_unit("prometheus", enabled=True, active=True)
        health = wait_scraped(net, size + silent + 1)
        program = sb.command("-status")
        check = sb.shell(sb.command("-status", "-o", "json"), netns=net.scanner)
        doc = json.loads(check.stdout)
        targets = next(c for s in doc["sections"] for c in s["checks"] if c["id"] == "targets")
        print(f"== -status on {size + silent + 1} targets ({health['up']} up, {health['down']} down); "
              f"it saw {targets['up']} up, {targets['down']} down, exit {check.returncode} ==")
        for t in targets["targets_down"][:3]:
            print(f"   down: {t['instance']}: {t['last_error']}")
        # Where the time goes: each of Prometheus's answers on its own.
        query = "max by (job, instance) (max_over_time(timestamp(up == 1)[6h:1m])) and on (job, instance) up == 0"
        for path in ("/-/ready", "/api/v1/status/runtimeinfo", "/api/v1/targets?state=active", "/api/v1/rules",
                     "/api/v1/alerts", "/api/v1/alertmanagers",
                     "/api/v1/query?query=" + urllib.parse.quote(query, safe="")):
            r = subprocess.run(["ip", "netns", "exec", net.scanner, "curl", "--silent", "--output", "/dev/null",
                                "--write-out", "%{time_total} %{size_download}", "http://127.0.0.1:9090" + path],
                               capture_output=True, text=True)
            print(f"   {path[:40]:<40} {r.stdout}")
        times = hyperfine(sb, net, runs, sb.root / "status.json", [
            ("-status", "true", program + " >/dev/null || true"),
            ("-status -o json", "true", program + " -o json >/dev/null || true"),
        ])
        peak_script = sb.carry(ROOT / "bench" / "peak_rss.py")
        rss = {name: peak_rss_kb(sb, net, peak_script, "true", command)
               for name, command in (("text", program), ("json", program + " -o json"))}
        return times, rss
    finally:
        if prometheus and prometheus.poll() is None:
            prometheus.terminate()
            prometheus.wait()
        net.down()
        sb.cleanup()
        subprocess.run(["rm", "-rf", str(data)])


def main():
    def add_arguments(parser):
        parser.add_argument("--size", type=int, default=1000)
        parser.add_argument("--silent", type=int, default=10)
        parser.add_argument("--runs", type=int, default=10)
    args = bench_arguments(__doc__, add_arguments)
    times, rss = bench(args.size, args.silent, args.runs)
    print("\n== targets: under 1 s and under 30 MB ==")
    for name, result in times.items():
        print(f"{name}: mean {result['mean']:.3f} s, max {result['max']:.3f} s")
    print("peak RSS of the program: " + ", ".join(f"{k} {v / 1024:.1f} MB" for k, v in rss.items()))


if __name__ == "__main__":
    main()
