#!/usr/bin/env bash
# Builds the Debian package (dpkg-buildpackage -us -uc -b) in a clean copy of the sources and
# checks it, and the source package, with lintian: an error, or a warning that is neither fixed
# nor overridden in debian/, fails.
#
# Usage: scripts/package.sh [--nocheck [--reuse TREE]] [--out DIR]
#   --nocheck     build without the package's own run of the unit tests
#   --reuse TREE  take the program from TREE, built from these sources by scripts/build.sh, where
#                 it was built with the very commands the package build would (debian/rules);
#                 otherwise build it as always
#   --out DIR     where the packages and lintian's report go (default: build/package)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/package
nocheck=
reuse=
while [ $# -gt 0 ]; do
  case $1 in
    --nocheck) nocheck=1 ;;
    --reuse) reuse=$(cd -- "${2:?--reuse needs a build tree}" && pwd); shift ;;
    --out) out=${2:?--out needs a directory}; shift ;;
    *) echo "package.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
# The package build's own run of the unit tests would need a tree of its own, built.
if [ -n "$reuse" ] && [ -z "$nocheck" ]; then
  echo "package.sh: --reuse goes with --nocheck" >&2
  exit 2
fi

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -SVersion)
mkdir -p -- "$out"
out=$(cd -- "$out" && pwd)
# Nothing of an earlier build may be taken for this one; only our own file names are removed.
rm -f -- "$out"/tavi-monitoring*.deb "$out"/tavi-monitoring_"$version"* "$out/lintian.txt"

# The clean copy, in a directory of this run's own: the files git knows (tracked, or new and not
# ignored) as they are in the work tree, so no build directory or other leftover gets in; without
# git, all but build/ and .git.
work=$(mktemp -d "$out/work.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
src=$work/tavi-monitoring-$version
mkdir "$src"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    tar --null --no-recursion --ignore-failed-read -T - -cf -) | tar -xf - -C "$src"
else
  (cd "$root" && tar --exclude=./build --exclude=./.git -cf - .) | tar -xf - -C "$src"
fi

cd "$work"
dpkg-source --build "tavi-monitoring-$version" >/dev/null

# The test command runs the unit tests itself, beside the package build. As many compile jobs
# as this process may use processors (nproc follows taskset).
options="${DEB_BUILD_OPTIONS:-} parallel=$(nproc)${nocheck:+ nocheck}"
export DEB_BUILD_OPTIONS=${options# }
(cd "$src" && TAVI_BUILT_TREE=$reuse dpkg-buildpackage -us -uc -b ${nocheck:+-Pnocheck})

mv ./*.deb ./*.changes ./*.buildinfo ./*.dsc ./*.tar.* "$out/"
cd "$out"

status=0
lintian --display-info --fail-on error,warning \
  "tavi-monitoring_${version}_$(dpkg --print-architecture).changes" "tavi-monitoring_${version}.dsc" \
  >lintian.txt 2>&1 || status=$?
cat lintian.txt
if [ "$status" -ne 0 ]; then
  echo "package.sh: lintian found errors or warnings (above; also in $out/lintian.txt)" >&2
  exit 1
fi
echo "package.sh: $out/tavi-monitoring_${version}_$(dpkg --print-architecture).deb; lintian: no errors, no warnings"
