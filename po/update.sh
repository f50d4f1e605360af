#!/usr/bin/env bash
# Brings the Russian catalogues up to the code and the dashboards: extracts both templates
# afresh and merges them into the .po files; new entries come in untranslated, entries whose
# text changed come in fuzzy with the previous text beside them, for the translator.
# Usage: po/update.sh [CATALOGUE_DASHBOARD.json]
set -euo pipefail
po=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

bash "$po/extract.sh" "$tmp/tavi-monitoring.pot"
bash "$po/node-exporter-full/extract.sh" "$tmp/node-exporter-full.pot" "$@"
msgmerge --quiet --update --backup=none --previous "$po/ru.po" "$tmp/tavi-monitoring.pot"
msgmerge --quiet --update --backup=none --previous "$po/node-exporter-full/ru.po" "$tmp/node-exporter-full.pot"
for f in "$po/ru.po" "$po/node-exporter-full/ru.po"; do
  msgfmt --check --statistics -o /dev/null "$f"
done
