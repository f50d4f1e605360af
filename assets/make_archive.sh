#!/usr/bin/env bash
# Packs the carried dashboards into the archive text the program unpacks at run time.
# Same files, same text: fixed member order, owner, time and permission bits, single-threaded xz.
# Usage: make_archive.sh ASSETS_DIR OUT_HEADER
set -euo pipefail
src=$1
out=$2
members=(DMI_info.json Users.json Active_System_Process.json header_big.json
         Warnings_n_Errors.json List_Devices.json AveragedNodesMetrics.json header.json)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
chmod 0755 "$stage"
for m in "${members[@]}"; do
  install -m 0644 "$src/$m" "$stage/$m"
done

# "." only as the directory entry; the members follow it in byte order of their names.
mapfile -t sorted < <(printf './%s\n' "${members[@]}" | LC_ALL=C sort)
archive=$(tar --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 --no-recursion \
              -cf - -C "$stage" . "${sorted[@]}" |
          xz --check=crc64 -T1 | base64 -w0)

mkdir -p "$(dirname "$out")"
tmp=$out.tmp
printf '#pragma once\n// Generated from assets/*.json by assets/make_archive.sh; do not edit.\ninline constexpr const char kAssetsArchive[] = "%s";\n' \
  "$archive" >"$tmp"
mv -f "$tmp" "$out"
