#!/usr/bin/env bash
# Runs lintian on the Debian package in DIST_DIR: every tag it reports is printed, and any error
# fails the build. Usage: lint.sh DIST_DIR
set -euo pipefail
shopt -s nullglob
debs=("$1"/vorn-suite_*_amd64.deb)
[ "${#debs[@]}" -eq 1 ] || { echo "lint.sh: expected one vorn-suite package in $1, found ${#debs[@]}" >&2; exit 1; }
report=$(lintian --display-info --display-experimental --pedantic --tag-display-limit 0 "${debs[0]}" 2>&1 | grep -v "^running with root privileges" || true)
echo "${report:-lintian: no tags}"
if grep -q '^E: ' <<< "$report"; then
    echo "lint.sh: lintian reports errors in ${debs[0]}" >&2
    exit 1
fi
