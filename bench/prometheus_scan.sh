#!/usr/bin/env bash
# Wall time of `-c p` against the bare nmap scan of the same test network, in one run.
# Usage: bench/prometheus_scan.sh [BINARY] [RUNS]   (as root; BINARY defaults to $TAVI_BIN)
#
# The network is the end-to-end suite's: node hosts in private network namespaces, the
# program inside a scanner namespace whose only link leads to them, in a private mount
# namespace with its own /etc/prometheus, /tmp, resolv.conf and a systemctl stand-in,
# so that neither the host's files nor its network are touched.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-${TAVI_BIN:?give the binary as first argument or in TAVI_BIN}}")
runs=${2:-10}
[ "$(id -u)" = 0 ] || { echo "needs root (network namespaces)" >&2; exit 1; }

work=$(mktemp -d /var/tmp/prometheus_scan.XXXXXX)
coproc NET { exec /usr/bin/python3 "$here/tests/e2e/promnet.py" up; }
net_in=${NET[1]}
cleanup() { exec {net_in}>&- 2>/dev/null || true; wait "$NET_PID" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
read -r info <&"${NET[0]}"
scanner=$(/usr/bin/python3 -c 'import json,sys; print(json.loads(sys.argv[1])["scanner"])' "$info")

mkdir -p "$work/bin" "$work/etc"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/systemctl"
chmod +x "$work/bin/systemctl"
printf 'nameserver 127.0.0.1\n' >"$work/resolv.conf"
printf '10.213.0.0/24\n10.213.1.0/24\n' >"$work/targets"
printf 'scrape_configs:\n  - job_name: "prometheus"\n    static_configs:\n      - targets: ["localhost:9090"]\n' \
  >"$work/prometheus.yml"
# The same with every host of the network present already: a run that probes nothing.
{ cat "$work/prometheus.yml"
  for a in 10.213.0.5 10.213.1.5 10.213.0.7 10.213.0.12 10.213.0.30 10.213.0.40; do
    printf '  - job_name: "%s"\n    static_configs:\n      - targets: ["%s:9100"]\n' "host_$a" "$a"
  done; } >"$work/present.yml"

# Each -c p run starts from the same file, so every answering host is probed and added.
inner=$(cat <<INNER
set -e
mount --make-rprivate /
mount -t tmpfs tmpfs /etc/prometheus
mount -t tmpfs tmpfs /tmp
mount --bind $work/resolv.conf /etc/resolv.conf
export PATH=$work/bin:\$PATH
hyperfine --style basic --warmup 1 --runs $runs --export-json $work/times.json \
  --prepare true \
  --prepare 'cp $work/prometheus.yml /etc/prometheus/prometheus.yml' \
  --prepare 'cp $work/present.yml /etc/prometheus/prometheus.yml' \
  -n 'bare nmap' 'for t in 10.213.0.0/24 10.213.1.0/24; do nmap --open -oG /tmp/scan "\$t" -p 9100 >/dev/null; done' \
  -n 'configure' '$bin -c p -f $work/targets' \
  -n 'configure, all present' '$bin -c p -f $work/targets'
cp $work/prometheus.yml /etc/prometheus/prometheus.yml
$bin -c p -f $work/targets
echo "jobs one -c p run adds: \$(( \$(grep -c job_name /etc/prometheus/prometheus.yml) - 1 ))"
INNER
)
ip netns exec "$scanner" unshare --mount -- bash -c "$inner"

/usr/bin/python3 - "$work/times.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
nmap = r["bare nmap"]
print(f"bare nmap                    : {nmap['mean']:.3f} s ± {nmap['stddev']:.3f}")
for name, label in (("configure", "-c p, every host new"), ("configure, all present", "-c p, every host present")):
    x = r[name]
    print(f"{label:29}: {x['mean']:.3f} s ± {x['stddev']:.3f}   ratio to bare nmap {x['mean'] / nmap['mean']:.2f}")
PY
