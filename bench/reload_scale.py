#!/usr/bin/env python3
"""Load and reload time of Debian's Prometheus by the form and number of the tool's scrape jobs.

Usage (as root): bench/reload_scale.py [--static 1000,3000,10000] [--file 1000,10000,50000]
                                       [--runs 3] [--once-from 5000] [--staging beside|subdir]

Two forms of the same N hosts: "static", the tool's current one (a job `node_I` per host, one
static target in it), and "file", the coming one (one job `tavi-nodes` whose file_sd file holds a
target group per host with the label `job: node_I`). For each form and size one Prometheus of
our own (bench/promlab.py: private network namespace, temporary storage, pinned to two cores)
is measured for:
  load          start to "Server is ready to receive web requests", and the log's totalDuration
                of the configuration load;
  reload        SIGHUP (what `systemctl reload prometheus` sends) of the same configuration,
                until prometheus_config_last_reload_success_timestamp_seconds moves;
  reload +1     the same with one host more (a later run that finds one new host);
  first run     a server that runs the default configuration reloads into all N hosts (the
                first run of the tool on a network);
  file +1       (file form only) one host more in the discovery file, renamed into place: until
                the metrics show it read (prometheus_sd_file_mtime_seconds at the new mtime and
                prometheus_sd_file_scan_duration_seconds_count up), and until the scrape pool
                holds the new target (prometheus_target_scrape_pool_targets; the discovery
                manager's tick). The new file is written beside the old one, or with --staging
                subdir in a subdirectory that file_sd does not watch.
During every reload /-/ready is polled: "ready" says whether it answered 200 throughout. Static
sizes from --once-from up are measured once (10,000 static jobs take a minute or more per step),
the others --runs times (the median is printed, and the range). Every host answers: one stand-in
exporter (a one-line body; the scrapes are not what is measured) listens on 0.0.0.0:9100 for all
of 127.0.0.0/8 on cores of its own; but where the server's limit of open files is less than a
connection per target (50,000 targets here), the targets are on a closed port, and every scrape
is refused at once.
"""
import os
import re
import resource
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import promlab as L  # noqa: E402

CLOSED_PORT = 9101
DEFAULT_JOB = '  - job_name: "prometheus"\n    static_configs:\n      - targets: ["localhost:9090"]\n'


def port_for(n):
    """The stand-in's port, or a closed one when the server may not hold a connection per target:
    every scraped target keeps one open, and the limit of open files (20,000 here, 32,768 in
    Debian's unit) cannot be lifted everywhere. A refused scrape holds none."""
    limit = resource.getrlimit(resource.RLIMIT_NOFILE)[0]
    return L.EXPORTER_PORT if n + 1000 < limit else CLOSED_PORT


def static_config(n, prom, staging):
    return L.config(DEFAULT_JOB + L.static_jobs(n, port_for(n)))


# Where the new discovery file is written before it is renamed into place: beside it, or in a
# subdirectory, which file_sd does not watch (every event in the watched directory is a read).
STAGING = {"beside": ".", "subdir": ".staging"}


def staged(prom, staging):
    (prom.etc / staging).mkdir(exist_ok=True)
    return prom.etc / staging / "targets.tmp"


def file_config(n, prom, staging):
    staged(prom, staging).write_text(L.file_sd_groups(n, port_for(n)))
    os.replace(staged(prom, staging), prom.etc / "tavi-monitoring.targets.yml")
    return L.config(DEFAULT_JOB + f'  - job_name: "tavi-nodes"\n    file_sd_configs:\n'
                    f'      - files: ["{prom.etc / "tavi-monitoring.targets.yml"}"]\n')


FORMS = {"static": static_config, "file": file_config}


GO_DURATION = re.compile(r"(\d+(?:\.\d+)?)(h|ms|µs|us|ns|m|s)")
UNITS = {"h": 3600, "m": 60, "s": 1, "ms": 1e-3, "µs": 1e-6, "us": 1e-6, "ns": 1e-9}


def last_load_duration(prom, after):
    """totalDuration (seconds) of the newest "Completed loading" line past character `after`."""
    lines = [ln for ln in prom.log()[after:].splitlines() if "Completed loading of configuration file" in ln]
    if not lines:
        return None
    text = lines[-1].split("totalDuration=")[1].split()[0]  # a Go duration: 2m20.5s, 537.7ms
    return sum(float(v) * UNITS[u] for v, u in GO_DURATION.findall(text))


def sighup_reload(prom):
    """(seconds, log duration, ready throughout) of one SIGHUP reload."""
    mark = len(prom.log())
    seconds, _, ready = L.sighup_reload(prom)
    return seconds, last_load_duration(prom, mark), ready


def file_change(prom, n, staging):
    """One host more in the discovery file: (seconds until the file's reading shows in the
    metrics, seconds until the scrape pool holds the new target). prometheus_sd_file_mtime_seconds
    has whole seconds only, so the reading is told by the scan count going up as well."""
    path = prom.etc / "tavi-monitoring.targets.yml"
    # A change while the discoverer's first scan runs is missed until its refresh_interval
    # (5 min): change the file only once the first targets are out.
    L.wait_until("the first targets", lambda: prom.metric("prometheus_sd_discovered_targets", config="tavi-nodes") == n,
                 60, 0.1)
    scans = prom.metric("prometheus_sd_file_scan_duration_seconds_count")
    staged(prom, staging).write_text(L.file_sd_groups(n + 1, port_for(n)))
    t0 = time.monotonic()
    os.replace(staged(prom, staging), path)
    mtime = int(os.stat(path).st_mtime)

    def read():
        page = prom.metrics()
        value = {(k, lt): v for k, lt, v in page}
        return (value.get(("prometheus_sd_file_mtime_seconds", f'{{filename="{path}"}}')) == mtime and
                value.get(("prometheus_sd_file_scan_duration_seconds_count", "")) > scans)

    L.wait_until("the file's reading", read, 60, 0.002)
    seen = time.monotonic() - t0
    # The scrape pool's own count: the targets API takes minutes to answer at 50,000 targets.
    L.wait_until("the new target", lambda: prom.metric("prometheus_target_scrape_pool_targets",
                                                       scrape_job="tavi-nodes") == n + 1, 120, 0.05)
    return seen, time.monotonic() - t0


def measure(form, n, staging):
    def make(count, prom):
        return FORMS[form](count, prom, staging)

    out = {}
    prom = L.Prometheus()
    try:
        prom.write_config(make(n, prom))
        prom.start()
        out["load"] = prom.wait_ready(timeout=3600)
        out["load (log)"] = last_load_duration(prom, 0)
        out["RSS MB"] = prom.rss_kb() / 1024  # just after ready: the file's targets are not out yet
        out["reload"], out["reload (log)"], out["ready"] = sighup_reload(prom)
        if form == "static":
            prom.write_config(make(n + 1, prom))
            out["reload +1"], _, ready = sighup_reload(prom)
            out["ready"] = out["ready"] and ready
        else:
            out["file read"], out["target active"] = file_change(prom, n, staging)
    finally:
        prom.remove()
    prom = L.Prometheus()
    try:
        prom.write_config(L.config(DEFAULT_JOB))
        prom.start()
        prom.wait_ready()
        prom.write_config(make(n, prom))
        out["first run"], _, ready = sighup_reload(prom)
        out["ready"] = out["ready"] and ready
    finally:
        prom.remove()
    return out


def fmt(values):
    if isinstance(values[0], bool):
        return "yes" if all(values) else "no"
    m = statistics.median(values)
    text = f"{m:.3g}"
    if len(values) > 1:
        text += f" ({min(values):.3g}–{max(values):.3g})"
    return text


def main():
    def add_arguments(ap):
        ap.add_argument("--static", default="1000,3000,10000")
        ap.add_argument("--file", default="1000,10000,50000")
        ap.add_argument("--runs", type=int, default=3)
        ap.add_argument("--once-from", type=int, default=5000)
        ap.add_argument("--staging", choices=STAGING, default="beside")
    args = L.lab_arguments(__doc__, add_arguments)
    exporter = L.StandInExporter("# a stand-in for a node exporter\nstand_in 1\n", workers=4).start()
    try:
        for form in ("static", "file"):
            sizes = [int(s) for s in getattr(args, form).split(",") if s]
            for n in sizes:
                runs = 1 if form == "static" and n >= args.once_from else args.runs
                results = [measure(form, n, STAGING[args.staging]) for _ in range(runs)]
                keys = list(results[0])
                refused = ", targets on a closed port" if port_for(n) == CLOSED_PORT else ""
                print(f"== {form} {n} ({runs} run{'s' if runs > 1 else ''}{refused}; seconds unless named)", flush=True)
                for k in keys:
                    print(f"  {k:15} {fmt([r[k] for r in results])}", flush=True)
    finally:
        exporter.stop()


if __name__ == "__main__":
    main()
