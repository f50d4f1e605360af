#!/usr/bin/env bash
# Installs every build and test dependency from Debian packages.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
pkgs=(
  build-essential cmake pkg-config git
  # the function-size check of the unit tests
  clang-tidy
  libre2-dev libyaml-cpp-dev nlohmann-json3-dev nettle-dev libicu-dev libgettextpo-dev libcurl4-openssl-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  bash coreutils diffutils patch openssl curl jq tar xz-utils nmap iproute2 iputils-ping procps util-linux nodejs
  python3 python3-pytest
  # the mail server the end-to-end and system tests receive the notifications with
  python3-aiosmtpd
  prometheus prometheus-node-exporter prometheus-alertmanager systemd
  # the central store of the scaling benchmark and of the sharding tests, run by hand, never as
  # the service the package enables
  victoria-metrics
  gettext hyperfine debootstrap
  # the Debian package: its build, its manual page and completion, lintian, and the man reader
  # of its tests
  debhelper dpkg-dev bash-completion scdoc lintian man-db
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
