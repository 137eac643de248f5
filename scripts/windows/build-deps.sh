#!/usr/bin/env bash
# Builds Qt (qtbase), libzip and libdeflate for x86_64-w64-mingw32 from Debian's
# own source packages, the same versions as the host's packages, into the
# cache folder given as $1. A library whose stamp already names the same
# version is not built again.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
cache=$1
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
prefix=$cache/mingw64
mkdir -p "$cache/src" "$prefix"
jobs=$(nproc)

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

host_version() { dpkg-query -W -f='${source:Version}' "$1"; }
source_name() { dpkg-query -W -f='${source:Package}' "$1"; }

# A deb-src entry for each archive that the machine's deb entries name.
ensure_deb_src() {
  local added=0 list=/etc/apt/sources.list.d/zelm-deb-src
  if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      sed -E 's/^Types:.*/Types: deb-src/' "$f" | "${as_root[@]}" tee "$list.sources" >/dev/null
      added=1; break
    done
    if [ $added -eq 0 ] && [ -f /etc/apt/sources.list ]; then
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | "${as_root[@]}" tee "$list.list" >/dev/null
    fi
    "${as_root[@]}" apt-get update -qq
  fi
}

# Unpacks the source package of the host package $1 (at the host's version)
# and prints its folder.
fetch_source() {
  local package=$1 name version dir
  name=$(source_name "$package")
  version=$(host_version "$package")
  dir=$cache/src/$name-$version
  if [ ! -d "$dir" ]; then
    ensure_deb_src
    local tmp; tmp=$(mktemp -d "$cache/src/fetch.XXXXXX")
    (cd "$tmp" && apt-get source -qq "$name=$version" >&2)
    mv "$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$dir"
    rm -rf "$tmp"
  fi
  echo "$dir"
}

stamp_ok() { [ -f "$prefix/.$1.stamp" ] && [ "$(cat "$prefix/.$1.stamp")" = "$2" ]; }

# A small static library: its name, the host package it is the source of,
# and its own CMake options. Its build folder goes once it is installed.
build_static_library() {
  local name=$1 package=$2; shift 2
  local version; version=$(host_version "$package")
  stamp_ok "$name" "$version" && return 0
  echo "Building $name $version for Windows"
  local src; src=$(fetch_source "$package")
  local build=$cache/build-$name
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$build" --parallel "$jobs" >/dev/null
  cmake --install "$build" >/dev/null
  rm -rf "$build"
  echo "$version" > "$prefix/.$name.stamp"
}

# libdeflate has a plain Makefile: its static library, built with the cross
# compiler, goes in as libdeflate.a beside its one header.
build_libdeflate() {
  local version; version=$(host_version libdeflate-dev)
  stamp_ok libdeflate "$version" && return 0
  echo "Building libdeflate $version for Windows"
  local src; src=$(fetch_source libdeflate-dev)
  local build=$cache/build-libdeflate
  rm -rf "$build"
  cp -r "$src" "$build"
  make -C "$build" -j"$jobs" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
    CFLAGS="-O2" libdeflatestatic.lib >/dev/null
  mkdir -p "$prefix/include" "$prefix/lib"
  install -m644 "$build/libdeflate.h" "$prefix/include/"
  install -m644 "$build/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
  rm -rf "$build"
  echo "$version" > "$prefix/.libdeflate.stamp"
}

# Only what zelm and its tests use: Core, Gui, Widgets and Test, with the
# windows, offscreen and minimal platforms and the Windows styles. Every other
# module, OpenGL, Vulkan, image formats beyond PNG and the widgets that no
# window of ours shows are left out, which takes the build on two cores from
# over an hour to well under one.
qtbase_options=(
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_icu=OFF -DFEATURE_tabletevent=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_gif=OFF -DFEATURE_jpeg=OFF -DFEATURE_pdf=OFF -DFEATURE_movie=OFF
  -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF
  -DFEATURE_systemtrayicon=OFF -DFEATURE_sessionmanager=OFF
  -DFEATURE_undocommand=OFF -DFEATURE_undostack=OFF -DFEATURE_undogroup=OFF -DFEATURE_undoview=OFF
  -DFEATURE_graphicsview=OFF -DFEATURE_calendarwidget=OFF -DFEATURE_datetimeedit=OFF
  -DFEATURE_mdiarea=OFF -DFEATURE_wizard=OFF -DFEATURE_columnview=OFF -DFEATURE_colordialog=OFF
  -DFEATURE_fontdialog=OFF -DFEATURE_fontcombobox=OFF -DFEATURE_lcdnumber=OFF -DFEATURE_dial=OFF
  -DFEATURE_keysequenceedit=OFF -DFEATURE_datawidgetmapper=OFF -DFEATURE_splashscreen=OFF
  -DFEATURE_commandlinkbutton=OFF -DFEATURE_toolbox=OFF
)

build_qtbase() {
  # The stamp names the options too, so a changed set builds Qt again.
  local version; version="$(host_version qt6-base-dev) $(printf '%s\n' "${qtbase_options[@]}" | md5sum | cut -c1-12)"
  stamp_ok qtbase "$version" && return 0
  echo "Building Qt (qtbase) $version for Windows; this takes about 40 minutes on two cores"
  local src; src=$(fetch_source qt6-base-dev)
  local host_cmake; host_cmake=$(dirname "$(dirname "$(dpkg -L qt6-base-dev | grep -m1 '/Qt6HostInfo/')")")
  local started; started=$(date +%s)
  rm -rf "$cache/build-qtbase"
  cmake -S "$src" -B "$cache/build-qtbase" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" "${qtbase_options[@]}" \
    > "$cache/qtbase-configure.log" 2>&1 || { tail -n 60 "$cache/qtbase-configure.log"; exit 1; }
  cmake --build "$cache/build-qtbase" --parallel "$jobs" > "$cache/qtbase-build.log" 2>&1 \
    || { tail -n 60 "$cache/qtbase-build.log"; exit 1; }
  cmake --install "$cache/build-qtbase" >/dev/null
  rm -rf "$cache/build-qtbase"
  echo "$version" > "$prefix/.qtbase.stamp"
  echo "Qt built in $(( ($(date +%s) - started) / 60 )) minutes"
}

build_static_library libzip libzip-dev -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_DOC=OFF -DBUILD_OSSFUZZ=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  -DENABLE_GNUTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF
build_libdeflate
build_qtbase
