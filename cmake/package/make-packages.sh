#!/usr/bin/env bash
# Writes the release packages of a release build of the whole suite:
#     DIST/vorn-suite_<version>_amd64.deb
#     DIST/vorn-suite-<version>-linux-x86_64.tar.gz
# Usage: make-packages.sh BUILD_DIR DIST_DIR   (SOURCE_DATE_EPOCH must be set; `make package` sets
# it from the commit). Two runs from the same commit write the same bytes: every file's time is
# SOURCE_DATE_EPOCH, archive members are sorted and owned by root, and nothing written here
# records a build path, a user or the time it ran.
set -euo pipefail

build=$(cd "$1" && pwd)
mkdir -p "$2"
dist=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
: "${SOURCE_DATE_EPOCH:?SOURCE_DATE_EPOCH must be set}"
export SOURCE_DATE_EPOCH LC_ALL=C TZ=UTC
umask 022

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "make-packages.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
package=vorn-suite
date_rfc2822=$(date -u -d "@$SOURCE_DATE_EPOCH" -R)
date_man=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)

# The products' bundles, one VST3 and one LV2 per product.
mapfile -t vst3_bundles < <(find "$build" -path "$build/*_artefacts/Release/VST3/*.vst3" -prune -type d | sort)
mapfile -t lv2_bundles < <(find "$build" -path "$build/*_artefacts/Release/LV2/*.lv2" -prune -type d | sort)
standalone="$build/VornTwinChoir_artefacts/Release/Standalone/Vorn Twin Choir"
tool="$build/bin/vorn"
[ "${#vst3_bundles[@]}" -eq 61 ] && [ "${#lv2_bundles[@]}" -eq 61 ] || {
    echo "make-packages.sh: expected 61 VST3 and 61 LV2 bundles in $build, found ${#vst3_bundles[@]} and ${#lv2_bundles[@]}" >&2
    exit 1
}
[ -x "$standalone" ] && [ -x "$tool" ] || { echo "make-packages.sh: the standalone app or the tool is missing" >&2; exit 1; }

work="$build/packaging"
rm -rf "$work"
mkdir -p "$work"

# Stripped as Debian's own packages strip them; the build ID stays.
strip_elf() {
    find "$1" -type f -print0 | while IFS= read -r -d '' file; do
        if [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = "7f454c46" ]; then
            strip --remove-section=.comment --remove-section=.note --strip-unneeded "$file"
        fi
    done
}

# Plain permissions (executables 755, everything else 644) and one time for every file.
normalise() {
    find "$1" -type d -exec chmod 755 {} +
    find "$1" -type f -exec chmod 644 {} +
    for executable in "${@:2}"; do chmod 755 "$executable"; done
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# ---- the Debian package ------------------------------------------------------------------------
# Staged where dpkg's tools expect a package's files: debian/<package> of a source tree.
root="$work/src/debian/$package"
mkdir -p "$root/usr/lib/vst3" "$root/usr/lib/lv2" "$root/usr/bin" "$root/usr/share/man/man1" \
    "$root/usr/share/applications" "$root/usr/share/icons/hicolor/scalable/apps" "$root/usr/share/doc/$package"
cp -R "${vst3_bundles[@]}" "$root/usr/lib/vst3/"
cp -R "${lv2_bundles[@]}" "$root/usr/lib/lv2/"
cp "$tool" "$root/usr/bin/vorn"
cp "$standalone" "$root/usr/bin/vorn-twin-choir"
strip_elf "$root/usr"

# The manual page comes from the tool's own help: the overview, then every command's.
commands=$("$tool" --help | sed -n 's/^ *vorn \([a-z][a-z]*\).*/\1/p' | sort -u)
{
    echo "[COMMANDS]"
    for command in $commands; do
        echo ".SS vorn $command"
        echo ".nf"
        "$tool" "$command" --help | sed 's/\\/\\\\/g; s/^\./\\\&./'
        echo ".fi"
    done
    echo "[SEE ALSO]"
    echo ".BR vorn-twin-choir (1)"
} > "$work/vorn.h2m"
help2man --no-info --no-discard-stderr --version-string="$version" --source="Vorn Audio" \
    --name="render, inspect and benchmark the products of the Vorn suite" \
    --include="$work/vorn.h2m" "$tool" > "$work/vorn.1"
gzip -9n < "$work/vorn.1" > "$root/usr/share/man/man1/vorn.1.gz"
sed "s/@VERSION@/$version/; s/@DATE@/$date_man/" "$here/vorn-twin-choir.1.in" | gzip -9n \
    > "$root/usr/share/man/man1/vorn-twin-choir.1.gz"
cp "$here/vorn-twin-choir.desktop" "$root/usr/share/applications/"
cp "$here/vorn-twin-choir.svg" "$root/usr/share/icons/hicolor/scalable/apps/"
cp "$here/copyright" "$root/usr/share/doc/$package/copyright"

# The package's control data, worked out by dpkg's own tools from a source description made here:
# Depends from the binaries' libraries, Installed-Size from the files. The framework opens the X11
# libraries itself when an editor or the app shows a window, so no binary names them: the two it
# cannot do without are added by hand, and the others (and a font for the panels) recommended.
cat > "$work/src/debian/control" <<EOF
Source: $package
Section: sound
Priority: optional
Maintainer: Vorn Audio <packages@vornaudio.com>
Standards-Version: 4.6.2
Rules-Requires-Root: no

Package: $package
Architecture: amd64
Depends: \${shlibs:Depends}, libx11-6, libxext6
Recommends: libxcursor1, libxinerama1, libxrandr2, libxrender1, fonts-dejavu-core
Description: audio plug-in suite: dynamics, EQ, colour, time effects and instruments
 The 61 products of the Vorn suite as VST3 and LV2 plug-ins for Linux hosts:
 compressors, limiter, gate, de-esser and equalisers; tape, tube and amp
 colour, pitch correction and the Twin Choir harmony effect; reverbs, echoes
 and modulation effects; synthesisers, an organ, an electric piano and a drum
 kit played from MIDI.
 .
 The plug-ins are installed where hosts look for them (/usr/lib/vst3 and
 /usr/lib/lv2). The package also holds the Twin Choir effect as a standalone
 app and the vorn tool, which renders audio and MIDI files through any product
 of the suite, prints the catalog and writes presets.
EOF
cat > "$work/src/debian/changelog" <<EOF
$package ($version) unstable; urgency=medium

  * Release $version of the Vorn suite: 61 products as VST3 and LV2 plug-ins,
    the Twin Choir standalone app and the vorn tool.

 -- Vorn Audio <packages@vornaudio.com>  $date_rfc2822
EOF
gzip -9n < "$work/src/debian/changelog" > "$root/usr/share/doc/$package/changelog.gz"
normalise "$root" "$root/usr/bin/vorn" "$root/usr/bin/vorn-twin-choir"

(
    cd "$work/src"
    mapfile -t elf_files < <(find "debian/$package/usr" -type f \( -name '*.so' -o -path '*/usr/bin/*' \) | sort)
    mkdir -p "$root/DEBIAN" # how dpkg-shlibdeps recognises the package's folder
    dpkg-shlibdeps -Tdebian/substvars "${elf_files[@]}"
    dpkg-gencontrol -p"$package" -P"$root" -Tdebian/substvars
)
(cd "$root" && find usr -type f | sort | xargs -d '\n' md5sum > DEBIAN/md5sums)
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
touch -h -d "@$SOURCE_DATE_EPOCH" "$root/DEBIAN" "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
deb="$dist/${package}_${version}_amd64.deb"
rm -f "$deb"
dpkg-deb --root-owner-group -Zxz -z9 --build "$root" "$deb" > /dev/null
echo "Wrote $deb"

# ---- the portable archive ----------------------------------------------------------------------
name="$package-$version-linux-x86_64"
tree="$work/$name"
mkdir -p "$tree/vst3" "$tree/lv2" "$tree/bin"
cp -R "$root/usr/lib/vst3/." "$tree/vst3/"
cp -R "$root/usr/lib/lv2/." "$tree/lv2/"
cp "$root/usr/bin/vorn" "$tree/bin/vorn"
sed "s/@VERSION@/$version/g" "$here/README.txt.in" > "$tree/README.txt"
normalise "$tree" "$tree/bin/vorn"
archive="$dist/$name.tar.gz"
tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --format=gnu \
    -C "$work" -cf - "$name" | gzip -9n > "$archive"
echo "Wrote $archive"
