#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests, end-to-end suites and system tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
# Most suites spend their time waiting (for a boot, a scrape, a timer, a time limit), not
# computing: more of them run at once than there are processors.
ctest --test-dir build --output-on-failure -j"$((4 * $(nproc)))" "$@"
