#!/usr/bin/env bash
# Builds the Windows programs from these sources on Debian 12: kt84v-tool.exe, kt84v-ctl.exe and
# kt84v-serve.exe (each one self-contained file), their installer and a portable zip, into
# build/windows.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
. scripts/windows-qt.sh

usage() {
    cat <<'USAGE'
Usage: scripts/windows-build.sh [--qt-sources DIR] [--tests]

Cross-builds kt84v-tool.exe, kt84v-ctl.exe and kt84v-serve.exe with MinGW-w64 and a static
Qt 6.4.2, then the installer kt84v-tool-VERSION-win64.exe (NSIS) and a portable zip, all in
build/windows. Installs the Debian packages it needs (as root or through sudo).

Qt is built once from Debian's sources (apt-get source qt6-base qt6-serialport qt6-charts
qt6-websockets qt6-httpserver), with static SQLite and libmosquitto beside it (apt-get source
sqlite3 mosquitto), and cached in $KT84V_QT_CACHE (default /var/tmp/kt84v-qt-mingw-6.4.2); a
cache that lacks a module or libmosquitto gets it added. A build holds the cache until it ends;
another one started meanwhile says that it waits, and goes on after it.

  --qt-sources DIR  takes each module whose tarball DIR holds from there instead, checked
                    against DIR/SHA256SUMS: qtserialport-6.4.2-src.tar.xz,
                    qtcharts-6.4.2-src.tar.xz, qtwebsockets-6.4.2-src.tar.xz,
                    qthttpserver-6.4.2-src.tar.xz (default: $KT84V_QT_SOURCES, when set)
  --tests           also builds the test programs that run without a pseudo-terminal
USAGE
}

QT_SOURCES=${KT84V_QT_SOURCES:-}
WITH_TESTS=OFF
while [ $# -gt 0 ]; do
    case "$1" in
        --qt-sources) QT_SOURCES=${2:?--qt-sources needs a folder}; shift 2 ;;
        --tests) WITH_TESTS=ON; shift ;;
        -h | --help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done

need_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
build_windows_qt "$QT_SOURCES"

# The host's moc, rcc, uic and lrelease serve the cross-build.
BUILD=build/windows
WINDOWS_OPTIONS=(-DCMAKE_TOOLCHAIN_FILE="$MINGW_TOOLCHAIN" -DCMAKE_PREFIX_PATH="$QT_PREFIX"
                 -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
                 -DLRELEASE=/usr/lib/qt6/bin/lrelease -DCMAKE_BUILD_TYPE=Release
                 "${SQLITE_PATHS[@]}" "${MOSQUITTO_PATHS[@]}" -DBUILD_TESTING="$WITH_TESTS")
echo "Building the Windows programs into $BUILD"
configure_and_build "$BUILD" "${WINDOWS_OPTIONS[@]}"
echo "Packing the installer and the zip"
if ! (cd "$BUILD" && cpack -C Release >cpack.log 2>&1); then
    cat "$BUILD/cpack.log" >&2
    echo "windows-build: CPack failed (its output is also in $BUILD/cpack.log)." >&2
    exit 1
fi
PROGRAMS=(app/kt84v-tool.exe ctl/kt84v-ctl.exe serve/kt84v-serve.exe)
for program in "${PROGRAMS[@]}"; do
    cp "$BUILD/$program" "$BUILD/"
    x86_64-w64-mingw32-strip "$BUILD/${program##*/}"
done
echo "In $BUILD:"
(cd "$BUILD" && ls -l "${PROGRAMS[@]##*/}" kt84v-tool-*-win64.exe kt84v-tool-*-win64.zip |
    awk '{printf "  %-34s %6.1f MiB\n", $NF, $5 / 1048576}')
