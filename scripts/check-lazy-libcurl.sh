#!/usr/bin/env bash
# libcurl is loaded only by a run that asks a service (platform/curl_library.h): the program
# does not link it, neither directly nor through a library it links, and -version loads none.
#
# Usage: scripts/check-lazy-libcurl.sh BINARY
set -euo pipefail
bin=${1:?usage: check-lazy-libcurl.sh BINARY}
fail() {
  echo "check-lazy-libcurl: $*" >&2
  exit 1
}
needed=$(readelf -d -- "$bin" | grep -F '(NEEDED)') || fail "readelf found no libraries that $bin needs"
if grep -q libcurl <<<"$needed"; then fail "$bin links libcurl:"$'\n'"$needed"; fi
libraries=$(ldd -- "$bin")
if grep -q libcurl <<<"$libraries"; then fail "$bin maps libcurl at start, through a library it links:"$'\n'"$libraries"; fi
# The dynamic linker names every object it loads, at start or later by dlopen.
loaded=$(LD_DEBUG=files "$bin" -version 2>&1 >/dev/null) || fail "$bin -version failed:"$'\n'"$loaded"
grep -q 'file=libstdc++' <<<"$loaded" || fail "LD_DEBUG=files showed nothing of what $bin -version loads"
if grep -q 'file=libcurl' <<<"$loaded"; then fail "$bin -version loads libcurl:"$'\n'"$(grep 'file=libcurl' <<<"$loaded")"; fi
echo "check-lazy-libcurl: $bin neither links libcurl nor loads it for -version"
