#!/usr/bin/env bash
# Builds the codec and image libraries that Debian's JUCE links from the system (zlib aside, which
# Debian ships for MinGW) as static Windows x64 libraries, from Debian's own source packages.
#
#     cmake/windows/build-third-party.sh BUILD_DIR
#
# Installs into BUILD_DIR/third-party/prefix. The sources come through `apt-get source` with a
# private source list and state directory under BUILD_DIR/third-party/apt, made from the
# system's own package sources, so the system's apt configuration is left as it is. A library
# already installed (its stamp file exists) is skipped; delete the stamp to build it again.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build_dir="$(mkdir -p "$1" && cd "$1" && pwd)"
work="$build_dir/third-party"
prefix="$work/prefix"
apt_dir="$work/apt"
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
jobs="${JOBS:-2}"
mingw_root=/usr/x86_64-w64-mingw32

mkdir -p "$prefix" "$work/src" "$work/build" "$work/stamps"

all_built=yes
for lib in libogg libvorbis flac libpng libjpeg; do
    [ -e "$work/stamps/$lib" ] || all_built=no
done
if [ "$all_built" = yes ]; then
    exit 0
fi

# ---- sources ---------------------------------------------------------------------------------

apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State=$apt_dir/state"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::State::status=/var/lib/dpkg/status"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=root"
    -q
)

# The system's package sources, as source-package entries.
make_source_list() {
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    : >"$apt_dir/sources.list"
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >>"$apt_dir/sources.list"
    fi
    for file in /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
    done
}

# fetch_source PACKAGE: unpacks Debian's source of PACKAGE (with Debian's patches applied) under
# $work/src/PACKAGE, unless that is done already. The newest version first; when a mirror lacks
# part of it (a security update's files, say), the next older one.
lists_ready=no
fetch_source() {
    local package="$1"
    if [ -n "$(source_dir_of "$package")" ]; then
        return
    fi
    if [ "$lists_ready" = no ]; then
        make_source_list
        apt-get "${apt_options[@]}" update >&2
        lists_ready=yes
    fi
    local version
    for version in $(apt-cache "${apt_options[@]}" madison "$package" | awk -F'|' '/Sources/ { gsub(/ /, "", $2); print $2 }'); do
        rm -rf "$work/src/$package"
        mkdir -p "$work/src/$package"
        if (cd "$work/src/$package" && apt-get "${apt_options[@]}" source --only-source "$package=$version" >&2); then
            return
        fi
        echo "third-party: $package $version could not be fetched, trying an older version" >&2
    done
    rm -rf "$work/src/$package"
    echo "third-party: no source of $package could be fetched" >&2
    exit 1
}

source_dir_of() {
    find "$work/src/$1" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n 1
}

# ---- builds ----------------------------------------------------------------------------------

# cmake_build NAME SOURCE_DIR [CMAKE_OPTION...]: configures, builds and installs a static release
# build of one library into $prefix.
cmake_build() {
    local name="$1" source="$2"
    shift 2
    local build="$work/build/$name"
    cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVORN_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" >"$build.configure.log"
}

install_build() {
    local name="$1"
    cmake --build "$work/build/$name" -j"$jobs" >"$work/build/$name.build.log"
    cmake --install "$work/build/$name" >"$work/build/$name.install.log"
    touch "$work/stamps/$name"
    echo "third-party: $name installed in $prefix"
}

zlib_options=(-DZLIB_INCLUDE_DIR="$mingw_root/include" -DZLIB_LIBRARY="$mingw_root/lib/libz.a")

if [ ! -e "$work/stamps/libogg" ]; then
    fetch_source libogg
    source_dir="$(source_dir_of libogg)"
    cmake_build libogg "$source_dir" -DBUILD_TESTING=OFF -DINSTALL_DOCS=OFF
    install_build libogg
fi

if [ ! -e "$work/stamps/libvorbis" ]; then
    fetch_source libvorbis
    source_dir="$(source_dir_of libvorbis)"
    cmake_build libvorbis "$source_dir" -DBUILD_TESTING=OFF
    install_build libvorbis
fi

if [ ! -e "$work/stamps/flac" ]; then
    fetch_source flac
    source_dir="$(source_dir_of flac)"
    cmake_build flac "$source_dir" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
        -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DBUILD_CXXLIBS=OFF -DWITH_OGG=ON \
        -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF # both would need MinGW's libssp DLL
    install_build flac
fi

if [ ! -e "$work/stamps/libpng" ]; then
    fetch_source libpng1.6
    source_dir="$(source_dir_of libpng1.6)"
    cmake_build libpng "$source_dir" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        "${zlib_options[@]}"
    install_build libpng
fi

if [ ! -e "$work/stamps/libjpeg" ]; then
    fetch_source libjpeg-turbo
    source_dir="$(source_dir_of libjpeg-turbo)"
    cmake_build libjpeg "$source_dir" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
        -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
    # The library and everything that includes its headers must agree on `boolean`, and
    # <windows.h> (which JUCE includes first) declares it as unsigned char.
    jconfig="$work/build/libjpeg/jconfig.h"
    if ! grep -q "vorn: boolean" "$jconfig"; then
        printf '\n/* vorn: boolean as <windows.h> declares it, whichever is included first */\n#ifndef HAVE_BOOLEAN\n#define HAVE_BOOLEAN\n#endif\ntypedef unsigned char boolean;\n' >>"$jconfig"
    fi
    install_build libjpeg
    # JUCE's JPEG loader includes this internal header as well.
    cp "$source_dir/jpegint.h" "$prefix/include/"
fi
