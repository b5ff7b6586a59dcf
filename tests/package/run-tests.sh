#!/usr/bin/env bash
# Proves the release packages by installing them, as a user would (`make package-test`):
#   1. the Debian package, installed on this machine with apt-get: lv2ls lists its 61 plug-ins,
#      the host tests of the release build pass on the installed modules (every VST3 with its
#      identity and playing what the processor plays, every LV2 rendering what the installed tool
#      renders), the tool, its manual page and the desktop entry work;
#   2. removed, and installed and purged again: no file of the package is left behind;
#   3. the portable archive, unpacked into a temporary home and copied where its README says:
#      the same host tests pass from ~/.vst3 and ~/.lv2.
# Usage: run-tests.sh BUILD_DIR DIST_DIR   (root, or sudo; installs and removes system-wide)
set -uo pipefail

build=$(cd "$1" && pwd)
dist=$(cd "$2" && pwd)
shopt -s nullglob
debs=("$dist"/vorn-suite_*_amd64.deb)
archives=("$dist"/vorn-suite-*-linux-x86_64.tar.gz)
shopt -u nullglob
if [ "${#debs[@]}" -ne 1 ] || [ "${#archives[@]}" -ne 1 ]; then
    echo "run-tests.sh: expected one package and one archive in $dist" >&2
    exit 1
fi
deb=${debs[0]}
archive=${archives[0]}
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
apt() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -y -q "$@"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
pass() { echo "ok    $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }
check() { # check DESCRIPTION COMMAND...: runs the command, its output kept in a log
    local what=$1 log
    shift
    log="$work/log-$(echo "$what" | tr -c 'a-zA-Z0-9' '-')"
    if "$@" > "$log" 2>&1; then pass "$what"; else fail "$what (last lines of its output below)"; tail -n 30 "$log"; fi
}

# The host tests of the release build, on the modules in the given folders.
host_tests() { # host_tests VST3_DIR LV2_DIR TOOL
    local suite
    for suite in vorn_vst3_module_tests vorn_vst3_playback_tests vorn_lv2_host_tests; do
        check "$suite on $1 and $2" env VORN_TEST_VST3_DIR="$1" VORN_TEST_LV2_DIR="$2" VORN_TEST_TOOL="$3" \
            "$build/tests/$suite" --gtest_brief=1
    done
}

vorn_uris() { grep -c '^https://vornaudio\.com/plugins/vv[0-9][0-9]$' || true; }

# What a removal left behind: paths of the package's list that still exist and that no other
# installed package owns (a shared folder such as /usr/bin stays, and rightly so).
left_behind() { # left_behind FILE_LIST
    local path
    while IFS= read -r path; do
        [ -e "$path" ] || [ -L "$path" ] || continue
        dpkg-query -S "$path" > /dev/null 2>&1 || echo "$path"
    done < "$1"
}

if dpkg-query -W -f='${Status}' vorn-suite 2> /dev/null | grep -q "install ok installed"; then
    echo "run-tests.sh: vorn-suite is installed already; remove it first" >&2
    exit 1
fi

echo "== the Debian package: $(basename "$deb")"
check "apt-get install" apt install "$deb"
dpkg-query -L vorn-suite | grep -v '^/\.$' | sort > "$work/files"
count=$(LV2_PATH=/usr/lib/lv2 lv2ls | vorn_uris)
[ "$count" -eq 61 ] && pass "lv2ls lists 61 Vorn plug-ins in /usr/lib/lv2" || fail "lv2ls lists $count Vorn plug-ins in /usr/lib/lv2"
vst3_count=$(find /usr/lib/vst3 -maxdepth 1 -name 'Vorn *.vst3' -type d | wc -l)
[ "$vst3_count" -eq 61 ] && pass "61 VST3 bundles in /usr/lib/vst3" || fail "$vst3_count VST3 bundles in /usr/lib/vst3"
host_tests /usr/lib/vst3 /usr/lib/lv2 /usr/bin/vorn
check "vorn demo and vorn render" sh -c "cd '$work' && /usr/bin/vorn demo --out '$work/demo' \
    && /usr/bin/vorn render --product 9 '$work/demo/demo-melody.wav' '$work/limited.wav' && test -s '$work/limited.wav'"
check "man vorn" sh -c "man --pager=cat vorn | grep -q 'vorn render' && man --pager=cat vorn-twin-choir | grep -q 'Twin Choir'"
check "the desktop entry" desktop-file-validate /usr/share/applications/vorn-twin-choir.desktop
check "the standalone app links" sh -c "! ldd /usr/bin/vorn-twin-choir | grep -q 'not found'"

check "apt-get remove" apt remove vorn-suite
left_behind "$work/files" > "$work/left"
[ ! -s "$work/left" ] && pass "remove leaves no file of the package" || { fail "remove left:"; head "$work/left"; }
check "apt-get install, again" apt install "$deb"
check "apt-get purge" apt purge vorn-suite
left_behind "$work/files" > "$work/left"
[ ! -s "$work/left" ] && pass "purge leaves no file of the package" || { fail "purge left:"; head "$work/left"; }
dpkg-query -W -f='${Status}' vorn-suite 2> /dev/null | grep -q "installed" && fail "vorn-suite still known to dpkg" \
    || pass "vorn-suite no longer installed"

echo "== the archive: $(basename "$archive"), in a temporary home"
home="$work/home"
mkdir -p "$home"
tar -xzf "$archive" -C "$work"
unpacked=$(find "$work" -maxdepth 1 -type d -name 'vorn-suite-*-linux-x86_64')
# The commands the archive's README gives, word for word.
check "the README's commands" env HOME="$home" sh -c "cd '$unpacked' && $(sed -n '/^  mkdir -p/,/^  cp bin/p' "$unpacked/README.txt" | tr '\n' ';')"
count=$(env -u LV2_PATH HOME="$home" lv2ls | vorn_uris)
[ "$count" -eq 61 ] && pass "lv2ls lists 61 Vorn plug-ins in ~/.lv2" || fail "lv2ls lists $count Vorn plug-ins in ~/.lv2"
host_tests "$home/.vst3" "$home/.lv2" "$home/.local/bin/vorn"

echo
if [ "$failures" -eq 0 ]; then echo "package tests: all passed"; else echo "package tests: $failures failed"; fi
[ "$failures" -eq 0 ]
