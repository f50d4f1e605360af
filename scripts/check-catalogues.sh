#!/usr/bin/env bash
# The Russian catalogues against what they translate, with gettext's own tools.
#   messages:  every message id of the code (extracted afresh with xgettext) has its entry in
#              po/ru.po, and po/ru.po holds no entry the code no longer has.
#   dashboard: the same for every dashboard text (extracted afresh with jq from the catalogue
#              dashboard and the carried ones), and every {{label}} and $variable of a text
#              stands unchanged in its translation.
# Both catalogues also pass msgfmt --check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:?usage: check-catalogues.sh messages|dashboard [CATALOGUE_DASHBOARD.json]}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# def (the catalogue) and the fresh template ref hold the same ids; untranslated entries
# of the catalogue count as missing.
same_ids() {  # CATALOGUE TEMPLATE
  msgfmt --check -o /dev/null "$1"
  msgcmp "$1" "$2"
  msgcmp --use-untranslated "$2" "$1"
}

case $what in
  messages)
    bash "$root/po/extract.sh" "$tmp/template.pot"
    same_ids "$root/po/ru.po" "$tmp/template.pot"
    ;;
  dashboard)
    catalogue=${2:-$root/tests/fixtures/node-exporter-full-1860.json}
    bash "$root/po/node-exporter-full/extract.sh" "$tmp/template.pot" "$catalogue"
    same_ids "$root/po/node-exporter-full/ru.po" "$tmp/template.pot"
    # Grafana fills {{label}} and $variable in: a translation must keep each of them as it is.
    msgexec -i "$root/po/node-exporter-full/ru.po" -- bash -c '
      holes() { grep -oE "\{\{[^}]*\}\}|\\$\{?[A-Za-z_][A-Za-z0-9_]*\}?" | LC_ALL=C sort || true; }
      translation=$(cat)
      [ -z "$MSGEXEC_MSGID" ] && exit 0
      if [ "$(printf %s "$MSGEXEC_MSGID" | holes)" != "$(printf %s "$translation" | holes)" ]; then
        printf "placeholders changed: %s -> %s\n" "$MSGEXEC_MSGID" "$translation" >&2
        exit 1
      fi'
    ;;
  *) echo "check-catalogues.sh: unknown check $what" >&2; exit 2 ;;
esac
