#!/usr/bin/env bash
# Installs what is missing, builds the Debian package into build/package and prints its path as
# the last line; with --install it then installs the package with apt-get.
# Usage: scripts/package.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

case "${1:-}" in
    "" | --install) ;;
    *) echo "Usage: scripts/package.sh [--install]" >&2; exit 2 ;;
esac

need_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
BUILD=build/package
# Built as Debian builds its packages: with its hardening flags (all of them, as bindnow is not
# on by default) and its optimisation and debugging flags; CPack strips the binaries.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
build_programs "$BUILD" -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS=$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(flags LDFLAGS)" >/dev/null
# Only the package made now is left, so that its name is known.
rm -f "$BUILD"/kt84v-tool_*.deb
if ! (cd "$BUILD" && cpack >cpack.log 2>&1); then
    cat "$BUILD/cpack.log" >&2
    echo "Packaging failed (the output above is also in $BUILD/cpack.log)." >&2
    exit 1
fi
deb=$(ls "$PWD/$BUILD"/kt84v-tool_*.deb)
if [ "${1:-}" = --install ]; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
    echo "Installed: $(dpkg-query -W -f='${Package} ${Version}' kt84v-tool)"
fi
echo "$deb"
