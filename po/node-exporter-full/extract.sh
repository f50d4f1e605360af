#!/usr/bin/env bash
# Extracts the dashboard template of the "node-exporter-full" domain with jq: every non-empty
# text of a member named title, description or legendFormat (or holding one of those words) in
# the catalogue dashboard and in the carried dashboards, decoded, as the translation looks it up.
# Usage: po/node-exporter-full/extract.sh OUT.pot [CATALOGUE_DASHBOARD.json]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$1
catalogue=${2:-$root/tests/fixtures/node-exporter-full-1860.json}
[ -r "$catalogue" ] || { echo "extract.sh: cannot read the catalogue dashboard $catalogue" >&2; exit 2; }

entries() {  # FILE NAME-IN-REFERENCE
  jq -r --arg ref "$2" '
    def po: gsub("\\\\"; "\\\\") | gsub("\""; "\\\"") | gsub("\n"; "\\n") | gsub("\t"; "\\t") | gsub("\r"; "\\r");
    paths(strings) as $p
    | ($p[-1] | strings | select(test("description|title|legendFormat"))) as $key
    | getpath($p) | select(. != "")
    | "#. \($key)\n#: \($ref)\nmsgid \"\(po)\"\nmsgstr \"\"\n"' "$1"
}

{
  printf '%s\n' '# Dashboard texts of tavi-monitoring, domain node-exporter-full.' 'msgid ""' 'msgstr ""' \
    '"Project-Id-Version: tavi-monitoring node-exporter-full\n"' \
    '"Report-Msgid-Bugs-To: https://tavi-linux.example.org\n"' \
    '"MIME-Version: 1.0\n"' \
    '"Content-Type: text/plain; charset=UTF-8\n"' \
    '"Content-Transfer-Encoding: 8bit\n"' ''
  entries "$catalogue" "$(basename "$catalogue")"
  for f in "$root"/assets/*.json; do entries "$f" "assets/$(basename "$f")"; done
  entries "$root/assets/home/firing-alerts.json" "assets/home/firing-alerts.json"
} | msguniq --to-code=UTF-8 -o "$out" -
