#!/usr/bin/env bash
# Sets up, builds, and shows the tool at work inside a throwaway sandbox:
# the version banner, then `-ll trace -c npg -n 127.0.0.1/32` on a host laid out with
# the monitoring packages, a node exporter answering on the sandbox's own loopback. Nothing outside the sandbox is changed, no packet leaves loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
TAVI_BIN=$PWD/build/tavi-monitoring TAVI_SOURCE=$PWD /usr/bin/python3 tests/e2e/demo.py
