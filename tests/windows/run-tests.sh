#!/usr/bin/env bash
# `make windows-test`: the Windows build of the module, checked on this machine.
#
#     tests/windows/run-tests.sh WINDOWS_BUILD_DIR LINUX_VORN_TOOL
#
# First the DLL itself (exports and imports), then, under Wine in a private prefix, the test
# programs of tests/windows: the bare VST3 interfaces, the rendering of a test file compared with
# the Linux `vorn render` of the same file, the framework's own VST3 hosting, and the editor on a
# private virtual display. Stops at the first failure.
set -euo pipefail

build_dir="$(cd "$1" && pwd)"
vorn="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
root="$(cd "$(dirname "$0")/../.." && pwd)"

module="$build_dir/VornTwinChoir_artefacts/Release/VST3/Vorn Twin Choir.vst3/Contents/x86_64-win/Vorn Twin Choir.vst3"
module_host="$build_dir/bin/vorn_windows_module_host.exe"
framework_host="$build_dir/bin/vorn_windows_framework_host.exe"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
objdump=x86_64-w64-mingw32-objdump

passed=0
failed=0
step() {
    local name="$1"
    shift
    echo "== $name"
    if "$@"; then
        echo "   ok"
        passed=$((passed + 1))
    else
        echo "   FAILED: $name"
        failed=$((failed + 1))
        echo "$passed passed, $failed failed"
        exit 1
    fi
}

for file in "$module" "$module_host" "$framework_host" "$vorn"; do
    [ -e "$file" ] || { echo "missing: $file (run make windows-test, which builds it)" >&2; exit 1; }
done

# ---- the DLL as a Windows host's loader sees it --------------------------------------------------

exports_are_the_entry_points() {
    local exports
    exports="$("$objdump" -p "$module" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' \
        | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort | tr '\n' ' ')"
    echo "   exports: $exports"
    [ "$exports" = "ExitDll GetPluginFactory InitDll " ]
}

# Every DLL the module imports must be one of Windows' own, which Wine implements under the same
# name; a MinGW runtime DLL (libstdc++, libgcc, winpthread) or a codec DLL would be missing on a
# user's machine.
imports_are_system_dlls() {
    local imports dll ok=0
    imports="$("$objdump" -p "$module" | sed -n 's/^[[:space:]]*DLL Name: //p')"
    echo "   imports:" $imports
    [ -n "$imports" ] || return 1
    for dll in $imports; do
        if [ ! -e "$wine_dlls/${dll,,}" ]; then # Wine's file names are in lower case
            echo "   not a Windows system DLL: $dll"
            ok=1
        fi
    done
    return $ok
}

step "the module exports InitDll, ExitDll and GetPluginFactory, nothing else" exports_are_the_entry_points
step "the module imports Windows system DLLs only" imports_are_system_dlls

# ---- under Wine ------------------------------------------------------------------------------------

# A private prefix in the build directory; no Mono or Gecko installers; no display unless a step
# makes one. Paths reach Windows programs through Wine's Z: drive, which maps the root directory.
export WINEPREFIX="$build_dir/wine-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

run_wine() {
    timeout 600 "$wine" "$@"
}

# The prefix is made on first use; a wineserver left from a run with another display is stopped,
# because the framework's graphics set-up fails under a server started without one.
"$wineserver" -k 2>/dev/null || true
mkdir -p "$WINEPREFIX"

audio="$build_dir/windows-test-audio"
rm -rf "$audio"
mkdir -p "$audio"

step "bare interfaces: factory, three classes, IDs, compatibility JSON, buses, version resource" \
    run_wine "$module_host" identity "$(windows_path "$module")"

# The demo's sung melody (mono) and its Twin Choir rendering (stereo), each rendered again by the
# Linux tool and by the Windows module under Wine.
make_test_files() {
    "$vorn" demo --out "$audio" >/dev/null &&
        "$vorn" render --product 51 "$audio/demo-melody.wav" "$audio/mono-linux.wav" >/dev/null &&
        "$vorn" render --product 51 "$audio/demo-twin-choir.wav" "$audio/stereo-linux.wav" >/dev/null
}
step "test files and their Linux renderings (vorn render --product 51)" make_test_files

render_like_linux() {
    local input="$1" name="$2"
    run_wine "$module_host" render "$(windows_path "$module")" "$(windows_path "$input")" \
        "$(windows_path "$audio/$name-windows.wav")" --expect "$(windows_path "$audio/$name-linux.wav")"
}
step "the module under Wine renders the mono test file as vorn render does on Linux (within 1e-4)" \
    render_like_linux "$audio/demo-melody.wav" mono
step "the module under Wine renders the stereo test file as vorn render does on Linux (within 1e-4)" \
    render_like_linux "$audio/demo-twin-choir.wav" stereo

step "the framework's VST3 hosting scans the module, sees eight parameters, restores state" \
    run_wine "$framework_host" scan "$(windows_path "$module")"

# The editor on a private virtual display, with a wineserver started under it and stopped before
# the display goes away.
open_editor() {
    "$wineserver" -k 2>/dev/null || true
    "$root/tests/with-display.sh" sh -c 'timeout 600 "$1" "$2" editor "$3" "$4"; status=$?; "$5" -k 2>/dev/null; exit $status' \
        sh "$wine" "$framework_host" "$(windows_path "$module")" "$(windows_path "$audio/editor.png")" "$wineserver"
}
step "the editor opens, draws its panel and closes under a virtual display" open_editor

echo "$passed passed, $failed failed"
