#!/usr/bin/env bash
# `make windows-installer-test`: the suite's Windows installer proven under Wine, in a private
# prefix made anew for the run.
#
#     tests/windows/installer-tests.sh WINDOWS_BUILD_DIR DIST_DIR LINUX_VORN_TOOL
#
#   1. a silent install (msiexec /i ... /qn): every product's bundle where Windows hosts scan, the
#      very file the build made, the app with its Start-menu shortcut, one entry in the installed
#      programs;
#   2. every installed module through the bare VST3 interfaces: its identity from the catalog, and
#      what it plays (effects the stereo test file, instruments their demo phrase) against what
#      `vorn render` plays on Linux, within 1e-4; the framework's own hosting scans a few of each
#      family and restores their state into a fresh instance;
#   3. an upgrade: an installer of a lower version (its files marked, so old and new can be told
#      apart) installed first, then this one: one product registered, every file the new one;
#   4. a silent uninstall (msiexec /x ... /qn): no file, folder or installed-programs entry left;
#   5. three products chosen on the command line (ADDLOCAL): just those, and removed again.
# Prints one line per check and "N passed, M failed"; exits non-zero when any check failed.
set -uo pipefail

build_dir="$(cd "$1" && pwd)"
dist="$(cd "$2" && pwd)"
vorn="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
shopt -s nullglob
installers=("$dist"/VornSuite-*-win64.msi)
shopt -u nullglob
[ "${#installers[@]}" -eq 1 ] || { echo "expected one VornSuite-*-win64.msi in $dist" >&2; exit 1; }
msi="${installers[0]}"
version="$(basename "$msi" | sed 's/^VornSuite-\(.*\)-win64\.msi$/\1/')"
contents="$build_dir/installer-contents.tsv"
module_host="$build_dir/bin/vorn_windows_module_host.exe"
framework_host="$build_dir/bin/vorn_windows_framework_host.exe"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
for file in "$contents" "$module_host" "$framework_host" "$vorn"; do
    [ -e "$file" ] || { echo "missing: $file (make windows-installer-test builds it)" >&2; exit 1; }
done

export WINEPREFIX="$build_dir/wine-installer-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
drive="$WINEPREFIX/drive_c"
vst3_dir="$drive/Program Files/Common Files/VST3/Vorn Audio"
app_dir="$drive/Program Files/Vorn Audio"
work="$build_dir/windows-installer-test"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
run_wine() { timeout 600 "$wine" "$@"; }

passed=0
failed=0
check() { # check DESCRIPTION COMMAND...
    local what="$1" log
    shift
    log="$work/log-$((passed + failed))"
    if "$@" > "$log" 2>&1; then
        echo "ok    $what"
        passed=$((passed + 1))
    else
        echo "FAIL  $what"
        sed 's/^/      /' "$log" | tail -n 12
        failed=$((failed + 1))
    fi
}
seconds_since() { echo "$(( $(date +%s%N) - $1 ))" | awk '{ printf "%.1f", $1 / 1e9 }'; }

"$wineserver" -k 2> /dev/null || true
rm -rf "$WINEPREFIX" "$work"
mkdir -p "$WINEPREFIX" "$work"
run_wine wineboot -i > /dev/null 2>&1
snapshot() { (cd "$drive" && find . -path ./windows -prune -o -path './users/*/AppData/Local/Temp' -prune -o -print | sort) > "$1"; }
registered() { # the installed-programs entries named Vorn Suite, as "version"
    run_wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2> /dev/null | tr -d '\r' \
        | awk '/^HKEY/ { name = ""; ver = "" } /DisplayName/ && /Vorn Suite/ { name = 1 }
               /DisplayVersion/ { ver = $NF } name && ver { print ver; name = ""; ver = "" }'
}
snapshot "$work/before.txt"

# ---- 1. the silent install ---------------------------------------------------------------------
started=$(date +%s%N)
check "silent install of $(basename "$msi")" run_wine msiexec /i "$(windows_path "$msi")" /qn
install_seconds=$(seconds_since "$started")

installed_module() { printf '%s/%s.vst3/Contents/x86_64-win/%s.vst3' "$vst3_dir" "$1" "$1"; }
every_file_is_the_builds() {
    local key name family file status=0 count=0
    while IFS=$'\t' read -r key name family file; do
        if [ "$key" = app ]; then
            cmp -s "$file" "$app_dir/$name.exe" || { echo "not the build's: $app_dir/$name.exe"; status=1; }
        else
            cmp -s "$file" "$(installed_module "$name")" || { echo "missing or not the build's: $name"; status=1; }
            count=$((count + 1))
        fi
    done < "$contents"
    echo "$count bundles"
    [ "$count" -eq 61 ] && [ "$status" -eq 0 ]
}
check "all 61 bundles in C:\\Program Files\\Common Files\\VST3\\Vorn Audio, and the app, as built" every_file_is_the_builds
check "the Start-menu shortcut" sh -c "find '$drive' -path '*Start Menu/Programs/Vorn Audio/Vorn Twin Choir.lnk' | grep -q ."
one_entry() { local entries; entries="$(registered)"; echo "entries: ${entries:-none}"; [ "$entries" = "$version" ]; }
check "one entry in the installed programs, version $version" one_entry

# ---- 2. the installed modules --------------------------------------------------------------------
audio="$work/audio"
mkdir -p "$audio"
"$vorn" demo --out "$audio" > /dev/null
stereo="$audio/demo-twin-choir.wav"

# What a Windows host's loader sees: the three entry points exported and nothing else, and only
# DLLs of Windows itself imported (Wine implements them under the same names).
objdump=x86_64-w64-mingw32-objdump
wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
loader_view() {
    local exports dll
    exports="$("$objdump" -p "$1" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' \
        | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort | tr '\n' ' ')"
    [ "$exports" = "ExitDll GetPluginFactory InitDll " ] || { echo "exports: $exports"; return 1; }
    for dll in $("$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
        [ -e "$wine_dlls/${dll,,}" ] || { echo "not a Windows system DLL: $dll"; return 1; }
    done
}

plays_like_linux() { # plays_like_linux ID NAME
    local id="$1" name="$2" module
    module="$(installed_module "$name")"
    loader_view "$module" || return 1
    run_wine "$module_host" identity "$(windows_path "$module")" --product "$id" || return 1
    if grep -q "^$id"$'\t'".*"$'\t'"Instrument"$'\t' "$contents"; then
        mkdir -p "$audio/$id"
        "$vorn" demo --product "$id" --out "$audio/$id" > /dev/null &&
            "$vorn" render --product "$id" --midi "$audio/$id/demo-phrase.mid" --rate 48000 "$audio/$id/linux.wav" > /dev/null &&
            run_wine "$module_host" play "$(windows_path "$module")" "$(windows_path "$audio/$id/demo-phrase.mid")" \
                "$(windows_path "$audio/$id/windows.wav")" --expect "$(windows_path "$audio/$id/linux.wav")" --product "$id"
    else
        "$vorn" render --product "$id" "$stereo" "$audio/$id-linux.wav" > /dev/null &&
            run_wine "$module_host" render "$(windows_path "$module")" "$(windows_path "$stereo")" \
                "$(windows_path "$audio/$id-windows.wav")" --expect "$(windows_path "$audio/$id-linux.wav")" --product "$id"
    fi
}
while IFS=$'\t' read -r key name family file; do
    [ "$key" = app ] && continue
    check "$key $name: exports, imports, identity, and plays what vorn render plays ($family)" plays_like_linux "$key" "$name"
done < "$contents"

for id in 2 11 19 23 51 53 31 42 55 61; do
    name="$(awk -F'\t' -v id="$id" '$1 == id { print $2 }' "$contents")"
    check "the framework's hosting scans $id $name and restores its state" \
        run_wine "$framework_host" scan "$(windows_path "$(installed_module "$name")")" --product "$id"
done

# ---- 3. an upgrade from an older version ---------------------------------------------------------
check "silent uninstall before the upgrade" run_wine msiexec /x "$(windows_path "$msi")" /qn
old="$work/old"
mkdir -p "$old"
make_old_installer() { # the same products, each file with a marker after its end (Windows ignores it)
    local key name family file copy
    : > "$old/contents.tsv"
    while IFS=$'\t' read -r key name family file; do
        copy="$old/$key.bin"
        cp "$file" "$copy" && printf 'vorn-suite-0.0.1-marker' >> "$copy" || return 1
        printf '%s\t%s\t%s\t%s\n' "$key" "$name" "$family" "$copy" >> "$old/contents.tsv"
    done < "$contents"
    "$root/cmake/windows/make-installer.py" "$build_dir" "$old/VornSuite-0.0.1-win64.msi" --version 0.0.1 \
        --contents "$old/contents.tsv"
}
check "an installer of version 0.0.1 with marked files" make_old_installer
check "silent install of version 0.0.1" run_wine msiexec /i "$(windows_path "$old/VornSuite-0.0.1-win64.msi")" /qn
old_installed() { local entries; entries="$(registered)"; echo "entries: ${entries:-none}"; [ "$entries" = 0.0.1 ] &&
    grep -q vorn-suite-0.0.1-marker "$(installed_module "Vorn Twin Choir")"; }
check "version 0.0.1 is installed, with its files" old_installed
started=$(date +%s%N)
check "silent install of $version over 0.0.1" run_wine msiexec /i "$(windows_path "$msi")" /qn
upgrade_seconds=$(seconds_since "$started")
check "after the upgrade: one entry, version $version" one_entry
check "after the upgrade: every file is the new one" every_file_is_the_builds

# ---- 4. the silent uninstall ------------------------------------------------------------------------
started=$(date +%s%N)
check "silent uninstall" run_wine msiexec /x "$(windows_path "$msi")" /qn
uninstall_seconds=$(seconds_since "$started")
nothing_left() {
    snapshot "$work/after.txt"
    diff "$work/before.txt" "$work/after.txt"
}
check "nothing of the suite left on C: (every file and folder as before the install)" nothing_left
no_entry() { local entries; entries="$(registered)"; echo "entries: ${entries:-none}"; [ -z "$entries" ]; }
check "no entry left in the installed programs" no_entry

# ---- 5. a chosen set of products -----------------------------------------------------------------
# Every product is a feature of its own, as studios pick them on the command line.
check "silent install of three products alone (ADDLOCAL=P31,P51,P55)" \
    run_wine msiexec /i "$(windows_path "$msi")" /qn ADDLOCAL=P31,P51,P55
just_three() {
    local bundles
    bundles="$(cd "$vst3_dir" && ls | LC_ALL=C sort | tr '\n' '|')"
    echo "bundles: $bundles"
    [ "$bundles" = "Vorn Classic Throne.vst3|Vorn Twin Choir.vst3|Vorn Vault Amber.vst3|" ] || return 1
    [ ! -e "$app_dir" ] || { echo "the app came along"; return 1; }
}
check "just those three bundles, and no app" just_three
check "silent uninstall of the three" run_wine msiexec /x "$(windows_path "$msi")" /qn
check "nothing of the suite left on C: again" nothing_left
"$wineserver" -k 2> /dev/null || true

echo
echo "installer $(basename "$msi"): $(du -k "$msi" | cut -f1) KiB; under Wine: install ${install_seconds} s," \
    "upgrade ${upgrade_seconds} s, uninstall ${uninstall_seconds} s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
