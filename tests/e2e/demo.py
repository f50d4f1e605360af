"""Runs the main job in a sandbox and shows what it did (used by scripts/demo.sh)."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import world  # noqa: E402
from sandbox import Sandbox  # noqa: E402

# Debian's node exporter on the sandbox's own loopback for the length of one run, so that the
# scan finds a host and the run adds its scrape job.
WITH_EXPORTER = """/usr/bin/prometheus-node-exporter --web.listen-address=127.0.0.1:9100 \\
  --collector.disable-defaults --collector.loadavg >/dev/null 2>&1 &
exporter=$!
for i in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/9100) 2>/dev/null && break; sleep 0.1; done
%s
status=$?
kill $exporter; wait $exporter 2>/dev/null
exit $status
"""


def main():
    sb = Sandbox()
    try:
        world.everything(sb)
        # The check mode first, on the two sections whose report is short, then the real run.
        runs = (["-version"], ["-diff", "-c", "np", "-n", "127.0.0.1/32"],
                ["-ll", "trace", "-c", "npg", "-n", "127.0.0.1/32"])
        for args in runs:
            print("$ tavi-monitoring " + " ".join(args), flush=True)
            r = sb.shell(WITH_EXPORTER % sb.command(*args)) if len(args) > 1 else sb.run(*args)
            sys.stdout.write(r.stdout)
            sys.stdout.write(r.stderr)
            print(f"[exit status {r.returncode}]\n", flush=True)
            if r.returncode != 0:
                return r.returncode
        print("systemctl calls:", *sb.systemctl_calls(), sep="\n  ")
        print("\n/etc/prometheus/prometheus.yml after the run:")
        sys.stdout.write(sb.read("/etc/prometheus/prometheus.yml"))
        print("\nfiles in the sandbox after the run:")
        tops = [(sb.root / "fs", ""), (sb.root / "overlay" / "var" / "lib" / "up", "/var/lib")]
        for top, prefix in tops:
            for root, _, files in sorted(os.walk(top)):
                for f in sorted(files):
                    print("  " + prefix + "/" + os.path.relpath(os.path.join(root, f), top))
        return 0
    finally:
        sb.cleanup()


if __name__ == "__main__":
    sys.exit(main())
