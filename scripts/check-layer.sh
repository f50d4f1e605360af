#!/usr/bin/env bash
# Sections reach the disk and start processes only through the platform layer: no file,
# directory or process call and no exit anywhere in src/ outside the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
if grep -rnE --include='*.cpp' --include='*.h' --exclude='*_test.cpp' \
  '#include <(filesystem|fstream|cstdio|stdio\.h|fcntl\.h|unistd\.h|sys/stat\.h|spawn\.h|dirent\.h|sys/wait\.h)>|std::(filesystem|ifstream|ofstream|fstream|system)\b|\b(fopen|popen|posix_spawn|fork|execv|execl|mkstemp|mkdtemp|mkdir|unlink|rename|remove|_Exit|exit)\(' \
  src/; then
  echo "check-layer: the lines above reach the host around the platform layer" >&2
  exit 1
fi
