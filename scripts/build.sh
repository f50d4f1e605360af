#!/usr/bin/env bash
# Configures and builds into ./build, with the tests, as the package build configures and
# builds its own tree (debian/rules: Debian's build flags and install layout), so that the
# package can be made of what was built and tested here (scripts/package.sh --reuse).
set -euo pipefail
cd "$(dirname "$0")/.."
# Flags come from the environment only when a tree is first configured: a tree configured by
# hand (say RelWithDebInfo) is configured afresh.
if [ -f build/CMakeCache.txt ] && ! grep -qx 'CMAKE_BUILD_TYPE:STRING=None' build/CMakeCache.txt; then
  rm -f build/CMakeCache.txt
fi
debian/rules configure-tree TREE=build >/dev/null
# When the build began, recorded once it has succeeded: the tree is up to date with every source
# not changed since (scripts/same-build.sh).
began=$(date +%s.%N)
cmake --build build -j"$(nproc)"
touch -d "@$began" build/built-from-sources
