#!/usr/bin/env python3
"""Shards and a central store with Debian's Prometheus and Debian's victoria-metrics.

Usage (as root): bench/shard_store.py [--targets 300] [--shards 3] [--skip-refusing]

Everything runs by hand in a private network namespace (bench/promlab.py): the stand-in
exporter answering for the targets, victoria-metrics (single node, temporary storage, loopback),
and the Prometheus servers (15 s scrape interval, each with its own configuration and storage).

coverage   --shards servers read the same discovery file of --targets hosts (a target group per
           host, `job: node_I`), each keeping its share by hashmod of __address__ and naming its
           shard in external_labels (tavi_shard), all remote-writing into the store (queue name
           "tavi"). Reported: targets per shard, how many targets are scraped by one, several or
           no shard, what the dropped targets carry, and what the store answers to
           count by (instance) (up{job=~"node_.*"}) and count by (tavi_shard) (...).
delivery   a server without a store gets the queue by a reload (SIGHUP): seconds until
           prometheus_remote_storage_queue_highest_sent_timestamp_seconds of the new queue
           passes the reload's timestamp, with --targets targets and with one.
refusing   three servers write into a store that refuses: connection refused, HTTP 500, HTTP 401.
           After 40 s the queue's counters (samples_total, samples_failed_total,
           samples_retried_total, highest sent timestamp); then the seconds a reload that takes
           the queue out (the rollback) lasts, and the seconds SIGTERM takes with the queue back.
"""
import collections
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import promlab as L  # noqa: E402

QUEUE = "tavi"
REFUSER = r"""
import http.server, sys
code = int(sys.argv[2])
class H(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.send_response(code)
        self.send_header("Content-Length", "5")
        self.end_headers()
        self.wfile.write(b"nope\n")
    def log_message(self, *a):
        pass
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), H).serve_forever()
"""
REFUSING = {"connection refused": (8503, None), "HTTP 500": (8502, 500), "HTTP 401": (8501, 401)}


def nodes_job(prom, k=None, shards=None):
    relabel = "" if k is None else (
        "    relabel_configs:\n      - source_labels: [__address__]\n"
        f"        modulus: {shards}\n        target_label: __tmp_hash\n        action: hashmod\n"
        f'      - source_labels: [__tmp_hash]\n        regex: "{k - 1}"\n        action: keep\n')
    return (f'  - job_name: "tavi-nodes"\n    file_sd_configs:\n'
            f'      - files: ["{prom.etc / "tavi-monitoring.targets.yml"}"]\n' + relabel)


def remote_write(url):
    return f'\nremote_write:\n  - url: "{url}"\n    name: "{QUEUE}"\n'


def shard_labels(k):
    return f'  external_labels:\n    tavi_shard: "{k}"\n'


def server(port, targets, jobs_of, global_extra="", tail=""):
    prom = L.Prometheus(port=port)
    (prom.etc / "tavi-monitoring.targets.yml").write_text(L.file_sd_groups(targets))
    prom.write_config(L.config(jobs_of(prom), global_extra=global_extra, tail=tail))
    return prom


def queue_metric(prom, name):
    return prom.metric(name, remote_name=QUEUE)


def coverage(vm, targets, shards):
    proms = [server(9090 + k, targets, lambda p, k=k: nodes_job(p, k, shards), shard_labels(k),
                    remote_write(vm.url + "/api/v1/write")) for k in range(1, shards + 1)]
    try:
        for p in proms:
            p.start()
        for p in proms:
            p.wait_ready()
        scraped = collections.Counter()
        for k, p in enumerate(proms, 1):
            L.wait_until(f"shard {k}'s first scrapes", lambda: all(
                t["health"] != "unknown" for t in p.api_targets("active")["activeTargets"]) and p.api_targets(
                "active")["activeTargets"], 60, 0.5)
            data = p.api_targets("any")
            mine = [t["labels"]["instance"] for t in data["activeTargets"]]
            scraped.update(mine)
            owners = collections.Counter(t["discoveredLabels"].get("__tmp_hash") for t in data["droppedTargets"])
            print(f"  shard {k}/{shards}: {len(mine)} scraped, {len(data['droppedTargets'])} dropped "
                  f"(__tmp_hash of the dropped: {dict(sorted(owners.items()))})", flush=True)
        once = sum(1 for v in scraped.values() if v == 1)
        print(f"  targets scraped by exactly one shard: {once}, by more: {sum(1 for v in scraped.values() if v > 1)}, "
              f"by none: {targets - len(scraped)}")
        time.sleep(25)  # a scrape interval and a batch deadline
        rows = vm.query('count by (instance) (up{job=~"node_.*"})')
        print(f"  store: count by (instance) (up{{job=~\"node_.*\"}}): {len(rows)} series, "
              f"{sum(1 for r in rows if r['value'][1] != '1')} above 1")
        per = {r["metric"].get("tavi_shard"): r["value"][1] for r in vm.query('count by (tavi_shard) (up{job=~"node_.*"})')}
        print(f"  store: count by (tavi_shard): {dict(sorted(per.items()))}", flush=True)
    finally:
        for p in proms:
            p.remove()


def delivery(vm, targets):
    for n in (targets, 1):
        prom = server(9091, n, nodes_job)
        try:
            prom.start()
            prom.wait_ready()
            time.sleep(7)  # the first targets are out
            prom.write_config(L.config(nodes_job(prom), tail=remote_write(vm.url + "/api/v1/write")))
            t0 = time.monotonic()
            _, stamp, _ = L.sighup_reload(prom)
            L.wait_until("the first samples", lambda: (queue_metric(
                prom, "prometheus_remote_storage_queue_highest_sent_timestamp_seconds") or 0) >= stamp, 120, 0.02)
            print(f"  {n} target{'s' if n > 1 else ''}: highest sent passed the reload after "
                  f"{time.monotonic() - t0:.2f} s", flush=True)
        finally:
            prom.remove()


def refusing(targets):
    helpers = [L.run_on_helpers(["python3", "-c", REFUSER, str(port), str(code)])
               for port, code in REFUSING.values() if code]
    proms = {}
    try:
        for i, (case, (port, _)) in enumerate(REFUSING.items()):
            proms[case] = server(9091 + i, targets, nodes_job, tail=remote_write(f"http://127.0.0.1:{port}/api/v1/write"))
            proms[case].start()
        for p in proms.values():
            p.wait_ready()
        time.sleep(40)
        names = ["samples_total", "samples_failed_total", "samples_retried_total", "queue_highest_sent_timestamp_seconds"]
        now = time.time()
        for case, p in proms.items():
            v = {n: queue_metric(p, "prometheus_remote_storage_" + n) for n in names}
            sent = v.pop("queue_highest_sent_timestamp_seconds")
            print(f"  {case}: " + ", ".join(f"{n} {x:.0f}" for n, x in v.items()) +
                  f", highest sent {'absent' if sent is None else f'{now - sent:.0f} s ago'}", flush=True)
        result = {}

        def rollback(case, p):
            p.write_config(L.config(nodes_job(p)))
            result[case] = L.sighup_reload(p)[0]

        threads = [threading.Thread(target=rollback, args=item) for item in proms.items()]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for case, p in proms.items():
            p.write_config(L.config(nodes_job(p), tail=remote_write(f"http://127.0.0.1:{REFUSING[case][0]}/api/v1/write")))
            L.sighup_reload(p)
        time.sleep(20)
        stops = {}
        threads = [threading.Thread(target=lambda c=c, p=p: stops.__setitem__(c, p.stop(200))) for c, p in proms.items()]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for case in proms:
            print(f"  {case}: the reload without the queue took {result[case]:.2f} s; SIGTERM took {stops[case]:.2f} s")
    finally:
        for p in proms.values():
            p.remove()
        for h in helpers:
            h.terminate()


def main():
    def add_arguments(ap):
        ap.add_argument("--targets", type=int, default=300)
        ap.add_argument("--shards", type=int, default=3)
        ap.add_argument("--skip-refusing", action="store_true")
    args = L.lab_arguments(__doc__, add_arguments)
    exporter = L.StandInExporter("# a stand-in for a node exporter\nstand_in 1\n", workers=2).start()
    vm = L.VictoriaMetrics().start()
    try:
        print(f"== coverage: {args.shards} shards over {args.targets} targets, one store")
        coverage(vm, args.targets, args.shards)
        print("== delivery: the queue added by a reload (15 s scrape interval)")
        delivery(vm, args.targets)
        if not args.skip_refusing:
            print(f"== refusing stores ({args.targets} targets, after 40 s)")
            refusing(args.targets)
    finally:
        vm.remove()
        exporter.stop()


if __name__ == "__main__":
    main()
