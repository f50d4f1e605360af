#!/usr/bin/env bash
# The rule unit tests (tests/rules/*.test.yml) against the rule file the build wrote, which
# they name as "tavi-monitoring.rules.yml" beside themselves. Exit 77 without promtool.
# Usage: tests/rules/run.sh RULE_FILE
set -euo pipefail
rules=${1:?usage: run.sh RULE_FILE}
command -v promtool >/dev/null || { echo "skipped: promtool is not installed" >&2; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$rules" "$work/tavi-monitoring.rules.yml"
cp "$here"/*.test.yml "$work/"
promtool check rules "$work/tavi-monitoring.rules.yml"
promtool test rules "$work"/*.test.yml
