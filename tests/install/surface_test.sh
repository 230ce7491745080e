#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks its public surface against the installed headers:
# every function and variable they declare and do not define is exported by the installed libraries,
# and a generated client that takes the address of every C function and variable they declare builds,
# links and runs against them.
# Arguments: the build directory, the C++ compiler, its extra compile/link flags (the build's sanitizer
# flags) and the clang++ that dumps the headers' syntax tree (empty: the test is skipped, status 77).
set -euo pipefail
build=$1 cxx=$2 flags=${3:-} clang=${4:-}
[ -n "$clang" ] || { echo "no clang++ to read the headers' syntax tree"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=install_prefix.sh
. "$here/install_prefix.sh" "$build"

python3 "$here/public_surface.py" --clang "$clang" --include "$prefix/include" \
  --check "$libdir/libvbase40.so" "$libdir/libvbase40_host.so" --c-client "$work/c_client.cpp"

# shellcheck disable=SC2086
"$cxx" -std=c++20 $flags -I"$prefix/include" "$work/c_client.cpp" -o "$work/c_client" \
  -L"$libdir" -lvbase40_host -lvbase40 -Wl,-rpath,"$libdir"
echo "the C address client runs: $("$work/c_client") addresses"
