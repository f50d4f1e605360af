#!/usr/bin/env bash
# libcurl and libgettextpo are loaded only by the runs that need them (platform/curl_library.h,
# utils/gettext_po_library.h): the program links neither, directly or through a library it links,
# and -version loads neither.
#
# Usage: scripts/check-lazy-libraries.sh BINARY
set -euo pipefail
bin=${1:?usage: check-lazy-libraries.sh BINARY}
lazy='libcurl|libgettextpo'
fail() {
  echo "check-lazy-libraries: $*" >&2
  exit 1
}
needed=$(readelf -d -- "$bin" | grep -F '(NEEDED)') || fail "readelf found no libraries that $bin needs"
if grep -Eq "$lazy" <<<"$needed"; then fail "$bin links what it should load on use:"$'\n'"$needed"; fi
libraries=$(ldd -- "$bin")
if grep -Eq "$lazy" <<<"$libraries"; then fail "$bin maps at start, through a library it links:"$'\n'"$libraries"; fi
# The dynamic linker names every object it loads, at start or later by dlopen.
loaded=$(LD_DEBUG=files "$bin" -version 2>&1 >/dev/null) || fail "$bin -version failed:"$'\n'"$loaded"
grep -q 'file=libstdc++' <<<"$loaded" || fail "LD_DEBUG=files showed nothing of what $bin -version loads"
if grep -Eq "file=($lazy)" <<<"$loaded"; then fail "$bin -version loads:"$'\n'"$(grep -E "file=($lazy)" <<<"$loaded")"; fi
echo "check-lazy-libraries: $bin neither links libcurl or libgettextpo nor loads them for -version"
