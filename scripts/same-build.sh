#!/usr/bin/env bash
# Whether the package build may take what it installs from BUILT, a tree built before from the
# same sources, instead of compiling it again in FRESH, the tree it has just configured. So it
# may when BUILT compiles, links and installs the program with exactly the commands FRESH would
# (each tree's own paths aside: the same flags, options, source files and install rules) and no
# source file of FRESH is newer than the moment BUILT's last complete build began, which
# scripts/build.sh records as the time of BUILT/built-from-sources (make's own rule for up to
# date). Exit 0 if so; otherwise 1, with the reason on standard error.
#
# Usage: scripts/same-build.sh BUILT FRESH
set -euo pipefail
built=$(cd -- "${1:?usage: same-build.sh BUILT FRESH}" && pwd -P)
fresh=$(cd -- "${2:?usage: same-build.sh BUILT FRESH}" && pwd -P)

differs() {
  echo "same-build: $built cannot stand in for $fresh: $*" >&2
  exit 1
}
home() { sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt"; }
[ -f "$built/CMakeCache.txt" ] || differs "it is not a configured build tree"
built_src=$(home "$built")
fresh_src=$(home "$fresh")

# A build file with the tree's own paths replaced by names (the build tree lies inside the
# source tree, so it goes first), without the lines that make make quiet or verbose.
literal() { printf '%s' "$1" | sed 's/[][\.*^$|]/\\&/g'; }
normalised() { # TREE SOURCE FILE
  sed -e "s|$(literal "$1")|@BUILD@|g" -e "s|$(literal "$2")|@SOURCE@|g" \
    -e '/^\$(VERBOSE)\.SILENT:$/d' -e '/^# Produce verbose output by default\.$/d' -e '/^VERBOSE = 1$/d' "$1/$3"
}

cd "$fresh"
files=(cmake_install.cmake)
for dir in CMakeFiles/*.dir; do
  for name in flags.make link.txt build.make; do
    if [ -f "$dir/$name" ]; then files+=("$dir/$name"); fi
  done
done
for file in "${files[@]}"; do
  [ -f "$built/$file" ] || differs "it has no $file"
  if ! difference=$(diff -B <(normalised "$built" "$built_src" "$file") <(normalised "$fresh" "$fresh_src" "$file")); then
    differs "$file is not the same:"$'\n'"$(head -n 8 <<<"$difference")"
  fi
done

# The sources the package is made of (not its own debian/) against BUILT's last complete build.
stamp=$built/built-from-sources
[ -f "$stamp" ] || differs "it has no record of a complete build (scripts/build.sh writes $stamp)"
newer=$(find "$fresh_src" \( -path "$fresh" -o -path "$fresh_src/debian" \) -prune -o -type f -newer "$stamp" -print -quit)
[ -z "$newer" ] || differs "${newer#"$fresh_src"/} changed after its last complete build began"
echo "same-build: $fresh takes the program from $built, which was built with the same commands"
