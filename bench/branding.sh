#!/usr/bin/env bash
# Times the web branding step over a Grafana-sized set of script bundles against
#   floor: one cat reading every bundle and writing the same bytes out again,
#   cat per file: the same with one cat for each bundle (process starts included), and
#   sed:   the same eight replacements with sed -E -i, as an administrator would script them,
# and reports their ratios and the peak memory of each.
#
# Usage: bench/branding.sh            (as root: the image sources of the step are laid out in a
#                                      private mount namespace; the host is not changed)
# Environment: BUILD (cmake build directory, default ./build), RUNS (default 11),
#              BENCH_TMP (where the trees go, default /dev/shm).
set -euo pipefail

SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-$SRC/build}
RUNS=${RUNS:-11}

if [ -z "${BRANDING_BENCH_INSIDE:-}" ]; then
  [ "$(id -u)" = 0 ] || { echo "branding.sh: run as root (it needs a private mount namespace)" >&2; exit 1; }
  exec unshare --mount -- env BRANDING_BENCH_INSIDE=1 bash "${BASH_SOURCE[0]}" "$@"
fi

WORK=$(mktemp -d "${BENCH_TMP:-/dev/shm}/branding-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# --- the driver: the branding step alone, the build's own target (bench/branding_bench.cpp) ----
cmake -S "$SRC" -B "$BUILD" >/dev/null
cmake --build "$BUILD" --target branding_bench -j"$(nproc)" >/dev/null
printf -v DRIVER %q "$BUILD/bench/branding_bench"

# --- image sources, visible only inside this mount namespace -----------------------------------
mount --make-rprivate /
for d in /etc/alternatives /usr/share; do
  mkdir -p "$WORK/ov$d/up" "$WORK/ov$d/wk"
  mount -t overlay overlay -o "lowerdir=$d,upperdir=$WORK/ov$d/up,workdir=$WORK/ov$d/wk" "$d"
done
# Grafana's originals, which the step keeps below /var/backups, land in the namespace's own tmpfs.
mount -t tmpfs tmpfs /var/backups
mkdir -p /usr/share/desktop-base/debian-logos /usr/share/desktop-base/active-theme/wallpaper/contents/images
printf '\x89PNG\r\n\x1a\nlogo' >/usr/share/desktop-base/debian-logos/logo-64.png
echo "<svg xmlns='http://www.w3.org/2000/svg'/>" >/usr/share/desktop-base/debian-logos/logo.svg
echo "<svg xmlns='http://www.w3.org/2000/svg'><rect/></svg>" \
  >/usr/share/desktop-base/active-theme/wallpaper/contents/images/1280x1024.svg
ln -sfn /usr/share/desktop-base/debian-logos /etc/alternatives/vendor-logos

# --- the bundles ------------------------------------------------------------------------------
python3 "$SRC/bench/branding_corpus.py" "$WORK/master"
TREE=$WORK/tree

# The eight replacements in sed's extended syntax, web addresses as any double-quoted text.
SED_ARGS=(
  -e 's/AppTitle="Grafana"/AppTitle="Quellon"/g'
  -e 's/"Welcome to Grafana"/"Welcome to the Monitoring System Tavi"/g'
  -e 's/\{target:"_blank",id:"documentation",text:\(0,s.t\)\("nav.help\/documentation","Documentation"\),icon:"document-info",url:"[^"]*"\},?//g'
  -e 's/\{target:"_blank",id:"support",text:\(0,s.t\)\("nav.help\/support","Support"\),icon:"question-circle",url:"[^"]*"\},?//g'
  -e 's/\{target:"_blank",id:"community",text:\(0,s.t\)\("nav.help\/community","Community"\),icon:"comments-alt",url:"[^"]*"\},?//g'
  -e 's/\{target:"_blank",id:"license",text:`\$\{m.edition\}\$\{g\}`,url:c.licenseUrl\},?//g'
  -e 's/\{target:"_blank",id:"version",text:`v\$\{m.version\} \(\$\{m.commit\}\)`,url:y\?"[^"]*":void 0\},?//g'
  -e 's/\{target:"_blank",id:"updateVersion",text:"New version available!",icon:"download-alt",url:"[^"]*"\},?//g'
)

BUILD_JS="$TREE/public/build/*.js"
printf -v SED_CMD '%q ' sed -E -i "${SED_ARGS[@]}"
declare -A COMMANDS=(
  [floor]="cat -- $BUILD_JS >$TREE/all.new"
  [per_file]="for f in $BUILD_JS; do cat -- \"\$f\" >\"\$f.new\"; done"
  [sed]="$SED_CMD $BUILD_JS"
  [branding]="$DRIVER $TREE >/dev/null"
  # Start-up, catalogue and the seven image copies, then the stop for want of bundles (exit 22):
  # the part of the step that does not grow with the bundles.
  [fixed]="$DRIVER $WORK/no-bundles >/dev/null || true"
)
ORDER=(floor per_file sed branding fixed)
mkdir -p "$WORK/no-bundles/public/build"

fresh_tree() {
  rm -rf "$TREE" /var/backups/tavi-monitoring
  cp -a "$WORK/master" "$TREE"
}

# --- the branding step gives what sed gives (plus the one newline its writes end with) ---------
fresh_tree
bash -c "${COMMANDS[branding]}"
mv "$TREE" "$WORK/branded"
fresh_tree
bash -c "${COMMANDS[sed]}"
python3 - "$WORK/branded/public/build" "$TREE/public/build" <<'PY'
import sys
from pathlib import Path
branded, sedded = Path(sys.argv[1]), Path(sys.argv[2])
changed = 0
for f in sorted(sedded.iterdir()):
    a, b = (branded / f.name).read_bytes(), f.read_bytes()
    if a == b + b"\n":
        changed += 1
    elif a != b:
        sys.exit(f"branding and sed disagree on {f.name}")
print(f"check: branding matches sed on every bundle ({changed} rewritten)")
PY

# --- timings: hyperfine, a fresh tree before every run; peak memory from one more run each -----
args=()
for name in "${ORDER[@]}"; do args+=(-n "$name" "${COMMANDS[$name]}"); done
hyperfine -S bash --runs "$RUNS" --prepare "rm -rf $TREE /var/backups/tavi-monitoring && cp -a $WORK/master $TREE" \
  --export-json "$WORK/times.json" --style none "${args[@]}" >/dev/null
for name in "${ORDER[@]}"; do
  fresh_tree
  /usr/bin/time -f %M -o "$WORK/$name.kb" bash -c "${COMMANDS[$name]}"
done

largest=$(find "$WORK/master/public/build" -name '*.js' -printf '%s\n' | sort -n | tail -n1)
python3 - "$WORK" "$largest" "${ORDER[@]}" <<'PY'
import json
import sys
from pathlib import Path
work, largest, order = Path(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
runs = {r["command"]: r for r in json.loads((work / "times.json").read_text())["results"]}
label = {"floor": "cat, read + rewrite (floor)", "per_file": "cat per file, read + rewrite",
         "sed": "sed -E -i, 8 replacements", "branding": "branding step",
         "fixed": "  of which start-up + images"}
ms = {n: runs[n]["median"] * 1000 for n in order}
kb = {n: int((work / f"{n}.kb").read_text().split()[-1]) for n in order}
print(f"median of {len(runs['floor']['times'])} runs; largest bundle {largest / 1e6:.1f} MB")
print(f"{'':30}{'ms':>9}{'x floor':>9}{'peak RSS MB':>13}")
for n in order:
    print(f"{label[n]:30}{ms[n]:9.1f}{ms[n] / ms['floor']:9.2f}{kb[n] / 1024:13.1f}")
print(f"branding: {ms['branding'] / ms['floor']:.2f}x the floor "
      f"({(ms['branding'] - ms['fixed']) / ms['floor']:.2f}x without start-up and images), "
      f"{ms['sed'] / ms['branding']:.1f}x faster than sed; peak memory {kb['branding'] * 1024 / largest:.1f}x "
      f"the largest bundle ({(kb['branding'] - kb['fixed']) * 1024 / largest:.1f}x above start-up)")
PY
