#!/usr/bin/env bash
# No function of the product is longer than 60 lines: clang-tidy's readability-function-size over
# every source and header of the folders named, tests aside, with the compile commands of the
# build (a header is read with those of a source beside it). A data table that is one long
# function is marked where it stands, with NOLINTNEXTLINE(readability-function-size) and the
# reason.
#
# Usage: scripts/check-function-size.sh [--expect-refusal] BUILD_DIR FOLDER...
#   --expect-refusal: succeeds only when a function over the limit is found (a planted one).
set -euo pipefail
expect_refusal=false
if [[ ${1:-} == --expect-refusal ]]; then
  expect_refusal=true
  shift
fi
build=${1:?usage: check-function-size.sh [--expect-refusal] BUILD_DIR FOLDER...}
shift
[ $# -gt 0 ] || { echo "check-function-size: no folder to check" >&2; exit 2; }
# find would take a folder that starts with "-" for an expression.
folders=()
for folder in "$@"; do [[ $folder == -* ]] && folders+=("./$folder") || folders+=("$folder"); done
limit=60
tidy=${CLANG_TIDY:-clang-tidy}
command -v "$tidy" >/dev/null || { echo "check-function-size: $tidy is not installed (scripts/setup.sh installs it)" >&2; exit 2; }
[ -f "$build/compile_commands.json" ] ||
  { echo "check-function-size: $build/compile_commands.json is missing (CMake writes it when it configures)" >&2; exit 2; }

# clang-tidy reads every file that may hold a function over the limit; clang's own lexer rules out
# the others at a glance: a file whose braces, namespaces' aside, never enclose more lines than
# the limit holds no such function (its lexer sees through comments, strings and raw strings).
# Braces that do not pair up, as preprocessor branches may leave them, send the file to
# clang-tidy. Each header is read on its own, so that a long function in it is found whatever
# includes it.
clang=${CLANG:-$(dirname "$(readlink -f "$(command -v "$tidy")")")/clang}
may_hold_long_function() {  # FILE
  [ "$(wc -l < "$1")" -gt "$limit" ] || return 1
  local tokens
  # A file clang cannot lex goes to clang-tidy, which tells why.
  tokens=$("$clang" -cc1 -x c++ -std=c++2b -dump-raw-tokens "$1" 2>&1) || return 0
  sed -n -E "s/^([a-z_]+) '(.*)'\t.*Loc=<.*:([0-9]+):[0-9]+>\$/\1 \3 \2/p" <<<"$tokens" |
    awk -v limit="$limit" '
      $1 == "comment" || $1 == "unknown" { next }
      $1 == "l_brace" {
        # namespace NAME::NAME {: the tokens before it are names up to the keyword
        i = n
        while (i > 0 && (kind[i] == "coloncolon" || (kind[i] == "raw_identifier" && text[i] != "namespace"))) i--
        opened[++depth] = $2
        namespace[depth] = i > 0 && kind[i] == "raw_identifier" && text[i] == "namespace"
      }
      $1 == "r_brace" {
        if (depth == 0) { unpaired = 1 } else {
          if (!namespace[depth] && $2 - opened[depth] > limit) long = 1
          depth--
        }
      }
      { kind[++n] = $1; text[n] = $3 }
      END { exit !(long || unpaired || depth) }'
}
files=()
while IFS= read -r -d '' file; do
  may_hold_long_function "$file" && files+=("$file")
done < <(find "${folders[@]}" \( -name '*.cpp' -o -name '*.h' \) ! -name '*_test.cpp' ! -name '*_test.h' -print0 | sort -z)

if [ ${#files[@]} -eq 0 ]; then
  $expect_refusal && { echo "check-function-size: the planted function over $limit lines was not found" >&2; exit 1; }
  echo "check-function-size: no function over $limit lines (no file may hold one)"
  exit 0
fi
report=$(mktemp)
trap 'rm -f -- "$report"' EXIT
printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 2 bash -c '
  "$0" -p "$1" --quiet --checks="-*,readability-function-size" \
    --config="{CheckOptions: [{key: readability-function-size.LineThreshold, value: $2}]}" \
    --extra-arg=-std=c++2b --extra-arg=-D__cpp_concepts=202002L --extra-arg=-ferror-limit=0 \
    "${@:3}" 2>/dev/null
  status=$?
  [ $status -le 1 ] || echo "crash: $0 ended with status $status on ${*:3}"
  exit 0' "$tidy" "$build" "$limit" >"$report"

broken=$(grep -E "^crash: |fatal error: |error: '.*' file not found" "$report" || true)
if [ -n "$broken" ]; then
  echo "check-function-size: clang-tidy could not read every file:" >&2
  echo "$broken" >&2
  exit 1
fi
long=$(grep -E 'warning: .*\[readability-function-size\]|note: [0-9]+ lines including' "$report" || true)
if $expect_refusal; then
  [ -n "$long" ] && { echo "check-function-size: refused, as it should be:"; echo "$long"; exit 0; }
  echo "check-function-size: the planted function over $limit lines was not found" >&2
  exit 1
fi
if [ -n "$long" ]; then
  echo "check-function-size: functions over $limit lines (split them by job; a data table is marked NOLINTNEXTLINE(readability-function-size) with the reason):" >&2
  echo "$long" >&2
  exit 1
fi
echo "check-function-size: no function over $limit lines (clang-tidy read ${#files[@]} files)"
