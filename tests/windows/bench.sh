#!/usr/bin/env bash
# `make windows-bench`: the Windows module under Wine against the same product on Linux, in one run.
#
#     tests/windows/bench.sh WINDOWS_BUILD_DIR LINUX_VORN_TOOL [SECONDS]
#
# Both process SECONDS (default 20) of the sung tone of `vorn bench`, stereo at 48 kHz in blocks
# of 512, best of five runs: on Linux the tool's own processor, under Wine the Windows DLL through
# the VST3 interfaces. Prints both real-time factors and their ratio.
set -euo pipefail

build_dir="$(cd "$1" && pwd)"
vorn="$2"
seconds="${3:-20}"
module="$build_dir/VornTwinChoir_artefacts/Release/VST3/Vorn Twin Choir.vst3/Contents/x86_64-win/Vorn Twin Choir.vst3"

export WINEPREFIX="$build_dir/wine-prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

linux="$("$vorn" bench --product 51 --seconds "$seconds")"
windows="$(/usr/lib/wine/wine64 "$build_dir/bin/vorn_windows_module_host.exe" bench "$(windows_path "$module")" "$seconds")"
linux_factor="$(sed -n 's/^speed *\([0-9.]*\)x.*/\1/p' <<<"$linux")"
windows_factor="$(sed -n 's/^speed *\([0-9.]*\)x.*/\1/p' <<<"$windows" | tr -d '\r')"

echo "Linux, vorn bench --product 51:      ${linux_factor}x real time"
echo "Windows DLL under Wine (VST3 calls): ${windows_factor}x real time"
awk -v w="$windows_factor" -v l="$linux_factor" 'BEGIN { printf "Windows / Linux: %.2f\n", w / l }'
