#!/usr/bin/env bash
# Extracts the program's message template from the sources with xgettext: every id passed to
# the catalogue helpers T and Tf, and every id marked with N_ where it is built.
# Usage: po/extract.sh OUT.pot
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1

cd "$root"
# Every source file of the program; tests and benchmarks print nothing to the administrator.
mapfile -t sources < <(find src logging platform utils -name '*.cpp' -o -name '*.h' |
                       grep -Ev '_(test|bench)\.cpp$' | LC_ALL=C sort)

xgettext --language=C++ --from-code=UTF-8 \
  --keyword --keyword=T:1 --keyword=Tf:1 --keyword=N_:1 \
  --add-comments=TRANSLATORS: --sort-by-file \
  --package-name=tavi-monitoring --msgid-bugs-address=https://tavi-linux.example.org \
  --copyright-holder='Tavi Linux developers' \
  -o "$out" "${sources[@]}"
