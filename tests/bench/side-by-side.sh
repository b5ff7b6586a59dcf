#!/usr/bin/env bash
# Two builds of the tool measured side by side, product by product, in one run: each product's
# `vorn bench` of the old and the new build alternately, the best of ROUNDS runs each, and the
# ratio new / old of their real-time factors.
# Usage: side-by-side.sh OLD_VORN NEW_VORN [SECONDS] [ROUNDS] ID...
set -euo pipefail
old=$1 new=$2 seconds=${3:-5} rounds=${4:-3}
shift 4
speed() { "$1" bench --product "$2" --seconds "$seconds" | sed -n 's/^speed *\([0-9.]*\)x.*/\1/p'; }
best() { local b=0 v; for _ in $(seq "$rounds"); do v=$(speed "$1" "$2"); b=$(echo "$v $b" | awk '{print ($1 > $2) ? $1 : $2}'); done; echo "$b"; }
printf "%-8s %12s %12s %8s\n" product "old x rt" "new x rt" "new/old"
for id in "$@"; do
    o=$(best "$old" "$id")
    n=$(best "$new" "$id")
    printf "%-8s %12s %12s %8.2f\n" "$id" "$o" "$n" "$(echo "$n $o" | awk '{print $1 / $2}')"
done
