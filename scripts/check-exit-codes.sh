#!/usr/bin/env bash
# The README's exit status table lists exactly the codes of the program's ExitCode enum.
set -euo pipefail
cd "$(dirname "$0")/.."
enum=$(sed -n '/^enum class ExitCode/,/^};/p' src/exit_codes.h | grep -oE '= [0-9]+' | tr -dc '0-9\n' | sort -n)
readme=$(sed -n '/^### Exit status/,/^A failed run/p' README.md | grep -oE '^\| [0-9]+ \|' | tr -dc '0-9\n' | sort -n)
if [ "$enum" != "$readme" ]; then
  echo "check-exit-codes: src/exit_codes.h has" $enum "but the README table has" $readme >&2
  exit 1
fi
