#!/usr/bin/env bash
# `make windows-bench`: the Windows module under Wine against the same product on Linux, in one run.
#
#     tests/windows/bench.sh WINDOWS_BUILD_DIR LINUX_VORN_TOOL [SECONDS] [PRODUCT_ID...]
#
# Both process SECONDS (default 20) of the workload of `vorn bench` (the sung tone, stereo at
# 48 kHz in blocks of 512; for an instrument 16 voices of chords, pedal and stealing), best of
# five runs: on Linux the tool's own processor, under Wine the Windows DLL through the VST3
# interfaces. Prints both real-time factors and their ratio for each product (default 51).
set -euo pipefail

build_dir="$(cd "$1" && pwd)"
vorn="$2"
seconds="${3:-20}"
export WINEPREFIX="$build_dir/wine-prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

shift 3 2> /dev/null || shift $#
for id in "${@:-51}"; do
    name="$(awk -F'\t' -v id="$id" '$1 == id { print $2 }' "$build_dir/installer-contents.tsv")"
    [ -n "$name" ] || { echo "product $id is not in the Windows build" >&2; exit 1; }
    module="$(dirname "$(awk -F'\t' -v id="$id" '$1 == id { print $4 }' "$build_dir/installer-contents.tsv")")/$name.vst3"
    linux="$("$vorn" bench --product "$id" --seconds "$seconds")"
    windows="$(/usr/lib/wine/wine64 "$build_dir/bin/vorn_windows_module_host.exe" bench "$(windows_path "$module")" "$seconds" \
        --product "$id")"
    linux_factor="$(sed -n 's/^speed *\([0-9.]*\)x.*/\1/p' <<<"$linux")"
    windows_factor="$(sed -n 's/^speed *\([0-9.]*\)x.*/\1/p' <<<"$windows" | tr -d '\r')"
    echo "$id $name"
    echo "  Linux, vorn bench --product $id:      ${linux_factor}x real time"
    echo "  Windows DLL under Wine (VST3 calls): ${windows_factor}x real time"
    awk -v w="$windows_factor" -v l="$linux_factor" 'BEGIN { printf "  Windows / Linux: %.2f\n", w / l }'
done
