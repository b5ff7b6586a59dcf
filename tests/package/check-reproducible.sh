#!/usr/bin/env bash
# Checks that the release packages are reproducible (`make package-reproducible`): builds them a
# second time from a fresh clone of the same commit, at another path and with the compiler cache
# off, so every object is compiled anew, and compares the two sets byte for byte.
# Usage: check-reproducible.sh DIST_DIR JOBS   (run from the checkout whose DIST_DIR it checks)
set -euo pipefail

dist=$(cd "$1" && pwd)
jobs=$2
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "check-reproducible.sh: the checkout has uncommitted changes; its packages are not the commit's" >&2
    exit 1
fi
commit=$(git rev-parse HEAD)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q --no-hardlinks . "$work/second-checkout"
git -C "$work/second-checkout" checkout -q "$commit"
echo "Building the packages of $commit again in $work/second-checkout (no compiler cache)"
(cd "$work/second-checkout" && CCACHE_DISABLE=1 make package JOBS="$jobs" > "$work/build.log" 2>&1) || {
    tail -n 40 "$work/build.log"
    exit 1
}

status=0
for file in "$dist"/vorn-suite*; do
    other="$work/second-checkout/dist/$(basename "$file")"
    if cmp -s "$file" "$other"; then
        echo "identical  $(basename "$file")  $(sha256sum < "$file" | cut -c1-16)"
    else
        echo "DIFFERENT  $(basename "$file")"
        status=1
    fi
done
exit $status
