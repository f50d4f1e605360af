#!/usr/bin/env python3
"""Series per node exporter on Debian, and memory and CPU per series in Debian's Prometheus.

Usage (as root): bench/series_scale.py [--sizes 250,500,1000,2000] [--minutes 4] [--skip-boot]
                                       [--block 2m] [--remote-write]

Series: Debian's prometheus-node-exporter answers one scrape with Debian's default collectors
(systemd among them) and with the tool's arguments (--collector.textfile.directory=
/var/lib/node_exporter --collector.systemd, the text-file directory empty). The systemd collector
needs a running systemd, so this runs in a booted Debian 12: the system tier's cached tree
(tests/system, /var/cache/tavi-systest, shared lock, never rebuilt here) booted in namespaces of
its own. Without a cached tree (or with --skip-boot) the exporter runs in a private network
namespace here, and its systemd collector finds no systemd. The counts are of samples in the
exposition, broken down by collector; Prometheus adds five series per target of its own (up,
scrape_duration_seconds, ...).

Memory: the tool's exposition captured above is served by a stand-in exporter (bench/promlab.py,
values jittered over a few bodies so that the chunks do not compress to nothing) for every
target of the size; one Prometheus (two cores, temporary storage, 15 s scrape interval) scrapes
them for --minutes. At the end: prometheus_tsdb_head_series, resident memory (VmRSS and its peak
VmHWM), go_memstats_heap_inuse_bytes, go_memstats_sys_bytes; per series both as a ratio and as
the slope between the smallest and the largest size (without the server's fixed cost); the CPU
the ingestion takes (process_cpu_seconds_total against
prometheus_tsdb_head_samples_appended_total over the second half of the run); then the seconds
SIGTERM takes, and the seconds a start on the same storage takes to be ready (the replay of the
write-ahead log). With --block the head is cut into blocks of that length (2.42's hidden
--storage.tsdb.min/max-block-duration), so that its compaction, which comes every two hours
otherwise, falls into the run and into the peak. With --remote-write the server also writes into
a victoria-metrics of its own (on cores 4-5, TAVI_BENCH_STORE_CORES), whose memory and CPU are
reported beside.
"""
import fcntl
import os
import random
import re
import subprocess
import sys
import tempfile
import time
from collections import Counter
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "bench"))
sys.path.insert(0, str(ROOT / "tests" / "system"))

import promlab as L  # noqa: E402

CACHE = Path(os.environ.get("TAVI_SYSTEST_CACHE", "/var/cache/tavi-systest"))
TOOL_ARGS = ["--collector.textfile.directory=/var/lib/node_exporter", "--collector.systemd"]
VARIANTS = {"Debian's defaults": [], "the tool's arguments": TOOL_ARGS}
COLLECTOR_OF = [  # metric name prefix -> collector, for the breakdown
    ("node_systemd_", "systemd"), ("node_cpu_", "cpu"), ("node_network_", "netdev/netclass"),
    ("node_disk_", "diskstats"), ("node_filesystem_", "filesystem"), ("node_memory_", "meminfo"),
    ("node_netstat_", "netstat"), ("node_softnet_", "softnet"), ("node_scrape_", "scrape"),
    ("go_", "exporter's own"), ("process_", "exporter's own"), ("promhttp_", "exporter's own"),
]


def cached_tree():
    """(tree, lock fd) of a complete cached tree of the system tier, or None."""
    for lock in sorted(CACHE.glob("rootfs-*.lock")):
        tree = CACHE / lock.name[:-len(".lock")]
        fd = os.open(lock, os.O_RDWR)
        fcntl.flock(fd, fcntl.LOCK_SH)
        if (tree / ".tavi-systest-complete").exists():
            return tree, fd
        os.close(fd)
    return None


def scrape_in(run, args, port):
    """One scrape of an exporter started with args; `run` runs a shell script in the place."""
    script = ("mkdir -p /var/lib/node_exporter && "
              f"{L.NODE_EXPORTER} --web.listen-address=127.0.0.1:{port} {' '.join(args)} >/dev/null 2>&1 & "
              f"for i in $(seq 100); do curl -sf http://127.0.0.1:{port}/metrics && break; sleep 0.1; done; kill $!")
    return run(script)


def expositions(skip_boot):
    """{variant: exposition text}, and where they were taken."""
    found = None if skip_boot else cached_tree()
    if found is None:
        def run(script):
            return subprocess.run(["bash", "-c", script], capture_output=True, text=True, check=True).stdout
        return {v: scrape_in(run, a, 9200 + i) for i, (v, a) in enumerate(VARIANTS.items())}, \
            "private network namespace, no systemd"
    import container as ct
    tree, fd = found
    box = ct.Container(tree, tempfile.mkdtemp(prefix="tavi-scale-boot-", dir="/var/tmp"))
    try:
        state = box.boot()
        units = box.run("systemctl list-units --all --no-legend --plain | wc -l").stdout.strip()
        texts = {v: scrape_in(lambda s: box.run(s).stdout, a, 9200 + i) for i, (v, a) in enumerate(VARIANTS.items())}
        return texts, f"booted Debian 12 ({state}, {units} units), {os.cpu_count()} CPUs"
    finally:
        box.shutdown()
        os.close(fd)


def samples(text):
    return [ln for ln in text.splitlines() if ln and not ln.startswith("#")]


def breakdown(lines):
    count = Counter()
    for ln in lines:
        name = re.match(r"[^{ ]+", ln).group(0)
        count[next((c for p, c in COLLECTOR_OF if name.startswith(p)), "other")] += 1
    return count


def jittered(text, count, seed=1):
    """count copies of the exposition with every sample value but the counters' _total kept
    within a few per cent of the original."""
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        lines = []
        for ln in text.splitlines():
            m = re.match(r"^(\S+(?:\{.*\})?) (\S+)$", ln)
            if m and not ln.startswith("#"):
                try:
                    v = float(m.group(2))
                    ln = f"{m.group(1)} {v * (1 + rng.uniform(-0.03, 0.03)):.6g}"
                except ValueError:
                    pass
            lines.append(ln)
        out.append("\n".join(lines) + "\n")
    return out


def memory_at(n, minutes, block=None, store=False):
    # A short block duration (hidden flags of 2.42) makes the head compact within the run, as it
    # does every two hours otherwise: its peak of memory is part of the cost of a series.
    prom = L.Prometheus(extra_args=[f"--storage.tsdb.min-block-duration={block}",
                                    f"--storage.tsdb.max-block-duration={block}"] if block else [])
    vm = L.VictoriaMetrics(cores=L.STORE_CORES).start() if store else None
    try:
        prom.write_config(L.config('  - job_name: "tavi-nodes"\n    static_configs:\n      - targets: [' +
                                   ", ".join(f'"{t}"' for t in L.targets(n)) + "]\n",
                                   tail=f'\nremote_write:\n  - url: "{vm.url}/api/v1/write"\n    name: "tavi"\n' if vm else ""))
        prom.start()
        prom.wait_ready()
        time.sleep(minutes * 30)
        m0 = {k: prom.metric(k) or 0 for k in ("process_cpu_seconds_total", "prometheus_tsdb_head_samples_appended_total")}
        vm0 = L.cpu_seconds(vm.proc.pid) if vm else 0
        t0 = time.monotonic()
        time.sleep(minutes * 30)
        m1 = {k: prom.metric(k) for k in ("process_cpu_seconds_total", "prometheus_tsdb_head_samples_appended_total",
                                          "prometheus_tsdb_head_series", "go_memstats_heap_inuse_bytes",
                                          "go_memstats_sys_bytes", "prometheus_tsdb_compactions_total")}
        seconds = time.monotonic() - t0
        out = {
            "targets": n, "series": m1["prometheus_tsdb_head_series"],
            "rss": L.status_kb(prom.proc.pid, "VmRSS") * 1024, "hwm": L.status_kb(prom.proc.pid, "VmHWM") * 1024,
            "heap": m1["go_memstats_heap_inuse_bytes"], "sys": m1["go_memstats_sys_bytes"],
            "cores": (m1["process_cpu_seconds_total"] - m0["process_cpu_seconds_total"]) / seconds,
            "rate": (m1["prometheus_tsdb_head_samples_appended_total"] -
                     m0["prometheus_tsdb_head_samples_appended_total"]) / seconds,
            "compactions": m1["prometheus_tsdb_compactions_total"],
        }
        if vm:
            out["store"] = (f"; the store: RSS {L.status_kb(vm.proc.pid, 'VmRSS') / 1024:.0f} MiB (peak "
                            f"{L.status_kb(vm.proc.pid, 'VmHWM') / 1024:.0f}), "
                            f"{(L.cpu_seconds(vm.proc.pid) - vm0) / seconds:.2f} cores; queue: failed "
                            f"{prom.metric('prometheus_remote_storage_samples_failed_total'):.0f}, pending "
                            f"{prom.metric('prometheus_remote_storage_samples_pending'):.0f}, sent up to "
                            f"{time.time() - prom.metric('prometheus_remote_storage_queue_highest_sent_timestamp_seconds'):.0f} s ago")
        # A restart at this size: the head comes back from the write-ahead log before "ready".
        out["stop"] = prom.stop()
        prom.start()
        out["restart"] = prom.wait_ready(timeout=3600)
        return out
    finally:
        prom.remove()
        if vm:
            vm.remove()


def main():
    def add_arguments(ap):
        ap.add_argument("--sizes", default="250,500,1000,2000")
        ap.add_argument("--minutes", type=float, default=4)
        ap.add_argument("--skip-boot", action="store_true")
        ap.add_argument("--block", help="block duration (say 2m) so that the head is compacted during the run")
        ap.add_argument("--remote-write", action="store_true", help="into a victoria-metrics of its own")
    args = L.lab_arguments(__doc__, add_arguments)
    texts, where = expositions(args.skip_boot)
    print(f"== series per node exporter ({where})")
    for variant, text in texts.items():
        lines = samples(text)
        cpus = len({c for c in re.findall(r'cpu="(\d+)"', text)})
        per_cpu = sum(1 for ln in lines if re.search(r'cpu="0"', ln))
        parts = ", ".join(f"{k} {v}" for k, v in breakdown(lines).most_common())
        print(f"  {variant}: {len(lines)} ({parts}); {per_cpu} per CPU over {cpus} CPUs", flush=True)
    body = texts["the tool's arguments"]
    exporter = L.StandInExporter(jittered(body, 8), workers=4).start()
    try:
        print(f"== memory and CPU per series ({args.minutes:g} min per size, 15 s scrape interval, "
              f"{len(samples(body))} samples per target"
              f"{f', blocks of {args.block}' if args.block else ''}"
              f"{', remote-writing into victoria-metrics' if args.remote_write else ''})")
        rows = []
        for n in (int(s) for s in args.sizes.split(",")):
            r = memory_at(n, args.minutes, args.block, args.remote_write)
            rows.append(r)
            print(f"  {n} targets: {r['series']:.0f} series; RSS {r['rss'] / 2**20:.0f} MiB (peak {r['hwm'] / 2**20:.0f}), "
                  f"heap in use {r['heap'] / 2**20:.0f} MiB, Go sys {r['sys'] / 2**20:.0f} MiB; per series RSS "
                  f"{r['rss'] / r['series']:.0f} B, heap {r['heap'] / r['series']:.0f} B; "
                  f"{r['rate']:.0f} samples/s on {r['cores']:.2f} cores; {r['compactions']:.0f} compactions; "
                  f"SIGTERM {r['stop']:.1f} s, start again to ready {r['restart']:.1f} s{r.get('store', '')}", flush=True)
        if len(rows) > 1:
            a, b = rows[0], rows[-1]
            ds = b["series"] - a["series"]
            print(f"  slope {a['targets']}..{b['targets']}: RSS {(b['rss'] - a['rss']) / ds:.0f} B, peak "
                  f"{(b['hwm'] - a['hwm']) / ds:.0f} B, heap {(b['heap'] - a['heap']) / ds:.0f} B, Go sys "
                  f"{(b['sys'] - a['sys']) / ds:.0f} B per series; "
                  f"{(b['cores'] - a['cores']) / (b['rate'] - a['rate']) * 1e5:.2f} cores per 100,000 samples/s")
    finally:
        exporter.stop()


if __name__ == "__main__":
    main()
