#!/usr/bin/env bash
# Placeholder: writes an empty archive text until the carried dashboards land.
set -euo pipefail
out=$2
mkdir -p "$(dirname "$out")"
printf '#pragma once\n// Generated from assets/*.json; do not edit.\ninline constexpr const char kAssetsArchive[] = "";\n' >"$out"
