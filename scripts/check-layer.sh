#!/usr/bin/env bash
# Sections, utils and logging reach the disk and start processes only through the platform
# layer. Checked on what the compiler made of them, not on their text: no object of theirs may
# leave a call to the system's file or process functions (or to std::filesystem and the file
# streams, which make those calls) for the linker to fill in, however the call was spelled.
#
# Usage: check-layer.sh [--fakes-from TESTING_LIBRARY --fakes PRODUCT_LIBRARY... --]
#                       [--helpers OBJECT... --] SECTIONS...
#        check-layer.sh --expect-refusal SECTIONS...
#   SECTIONS: objects or archives of section code, which read files only through the layer
#     too, so the file streams are refused there as well.
#   --helpers: objects of utils and logging; the catalogue, read at start before any layer
#     exists, may use a file stream.
#   --fakes: the product libraries hold none of the tests' fakes either: no class whose own
#     functions the testing library defines (read from its symbols, so a new fake is covered).
#   --expect-refusal: succeeds only when the objects are refused (a planted call is seen).
set -euo pipefail

expect_refusal=false
fakes=()
helpers=()
testing_library=""
if [[ ${1:-} == --expect-refusal ]]; then
  expect_refusal=true
  shift
fi
if [[ ${1:-} == --fakes-from ]]; then
  testing_library=$2
  shift 2
fi
for group in fakes helpers; do
  if [[ ${1:-} == --$group ]]; then
    shift
    while [[ $# -gt 0 && $1 != -- ]]; do
      eval "$group+=(\"\$1\")"
      shift
    done
    shift
  fi
done
[[ $# -gt 0 ]] || { echo "check-layer: no objects given" >&2; exit 2; }

# The C functions, with their large-file, fortified and versioned spellings.
c_calls='open|openat|fopen|freopen|creat|rename|renameat2?|unlink|unlinkat|remove|mkdir|mkdirat|rmdir|'
c_calls+='chmod|fchmod|fchmodat|chown|fchown|lchown|fchownat|link|linkat|symlink|symlinkat|truncate|'
c_calls+='mkstemp|mkdtemp|system|popen|fork|vfork|clone|posix_spawnp?|execl|execle|execlp|execv|execve|execvp|execvpe|fexecve'
c_pattern="^(__)?(${c_calls})(64)?(_2)?(@.*)?$"
# The C++ library's file system and file streams, demangled.
filesystem_pattern='^std::(__cxx11::)?filesystem::'
streams_pattern='^std::(__cxx11::)?(filesystem::|basic_(i|o)?fstream<|basic_filebuf<.*>::open)'

failed=false
# Refuses every object given after the pattern for the C++ library.
check() {
  local cxx_pattern=$1 object
  shift
  for object in "$@"; do
    # Raw names for the C functions, demangled ones for the C++ library; an object nm cannot read
    # stops the check rather than passing it.
    names=$(nm -u --format=posix "$object" | awk 'NF >= 2 {print $1}')
    demangled=$(nm -u -C --format=posix "$object" | sed -E 's/ [Uw] *$//')
    raw=$(grep -E "$c_pattern" <<<"$names" || true)
    cxx=$(grep -E "$cxx_pattern" <<<"$demangled" || true)
    if [[ -n $raw || -n $cxx ]]; then
      failed=true
      $expect_refusal || {
        echo "check-layer: $object calls the system around the platform layer:" >&2
        printf '  %s\n' $raw >&2
        [[ -z $cxx ]] || printf '  %s\n' "$cxx" >&2
      }
    fi
  done
}
check "$streams_pattern" "$@"
[[ ${#helpers[@]} -eq 0 ]] || check "$filesystem_pattern" "${helpers[@]}"

if [[ ${#fakes[@]} -gt 0 ]]; then
  # The classes whose functions the testing library defines itself (strong text symbols: the
  # product's inline functions it only instantiates are weak).
  fake_classes=$(nm -C --defined-only --format=posix "$testing_library" |
    sed -nE 's/^(([A-Za-z_][A-Za-z0-9_]*::)*T[A-Za-z0-9_]*)::~?[A-Za-z_][A-Za-z0-9_]*\(.* T [0-9a-f]+( [0-9a-f]+)?$/\1/p' | sort -u)
  [[ -n $fake_classes ]] || { echo "check-layer: no fake classes found in $testing_library" >&2; exit 2; }
  for library in "${fakes[@]}"; do
    held=$(nm -C --defined-only --format=posix "$library" |
      sed -nE 's/^(([A-Za-z_][A-Za-z0-9_]*::)*T[A-Za-z0-9_]*)::~?[A-Za-z_][A-Za-z0-9_]*\(.* [TWt] [0-9a-f]+( [0-9a-f]+)?$/\1/p' | sort -u |
      comm -12 - <(echo "$fake_classes"))
    if [[ -n $held ]]; then
      echo "check-layer: $library holds test fakes:" >&2
      printf '  %s\n' $held >&2
      failed=true
    fi
  done
fi

if $expect_refusal; then
  $failed || { echo "check-layer: the planted call in $* went unseen" >&2; exit 1; }
  exit 0
fi
$failed && exit 1
exit 0
