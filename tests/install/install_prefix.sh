# Sourced by the install tests with the build directory as $1: installs the build into a fresh prefix
# inside a temporary folder that is removed at exit, and sets work (that folder), prefix and libdir
# (where libvbase40.so was installed).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$1" --prefix "$prefix" >/dev/null
installed=$(find "$prefix" -name 'libvbase40.so' -print -quit)
[ -n "$installed" ] || { echo "libvbase40.so was not installed"; exit 1; }
libdir=$(dirname "$installed")
