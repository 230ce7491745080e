#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds the downstream client three ways: through the
# CMake package, through pkg-config and with the README's plain command line. Each client must run
# and print what it computed.
# Arguments: the build directory, the C++ compiler, and extra compile/link flags (the build's
# sanitizer flags, so the client links against a sanitized library).
set -euo pipefail
build=$1 cxx=$2 flags=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=install_prefix.sh
. "$here/install_prefix.sh" "$build"
for lib in libvbase40.so libvbase40_host.so; do
  soname=$(readelf -d "$libdir/$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ -n "$soname" ] && [ -e "$libdir/$soname" ] || { echo "$lib: no versioned SONAME"; exit 1; }
done

run() { # name, program
  local out
  out=$("$2") || { echo "$1: the client failed: $out"; exit 1; }
  echo "$1: $out"
  [ "$out" = "dot=7 map=0/0/49 threading=1" ] || { echo "$1: unexpected output"; exit 1; }
}

# 1. find_package
cmake -S "$here/client" -B "$work/cmake" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake" >/dev/null
run find_package "$work/cmake/client"

# 2. pkg-config (the installed files name their prefix relative to themselves)
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++20 $flags "$here/client/client.cpp" -o "$work/client-pc" \
  $(pkg-config --cflags --libs vbase40_host) -Wl,-rpath,"$(pkg-config --variable=libdir vbase40)"
run pkg-config "$work/client-pc"

# 3. the README's command line
# shellcheck disable=SC2086
"$cxx" -std=c++20 $flags -I"$prefix/include" "$here/client/client.cpp" -o "$work/client-plain" \
  -L"$libdir" -lvbase40_host -lvbase40 -Wl,-rpath,"$libdir"
run command-line "$work/client-plain"
