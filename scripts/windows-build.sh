#!/usr/bin/env bash
# Builds the Windows programs from these sources on Debian 12: kt84v-tool.exe and kt84v-ctl.exe
# (each one self-contained file), their installer and a portable zip, into build/windows.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
. scripts/windows-qt.sh

usage() {
    cat <<'USAGE'
Usage: scripts/windows-build.sh [--qt-sources DIR] [--tests]

Cross-builds kt84v-tool.exe and kt84v-ctl.exe with MinGW-w64 and a static Qt 6.4.2 (built once
from source and cached), then the installer kt84v-tool-VERSION-win64.exe (NSIS) and a portable
zip, all in build/windows. Installs the Debian packages it needs (as root or through sudo).

  --qt-sources DIR  the folder with qtserialport-6.4.2-src.tar.xz, qtcharts-6.4.2-src.tar.xz
                    and their SHA256SUMS (default: $KT84V_QT_SOURCES, else ../shared/qt-src)
  --tests           also builds the test programs that run without a pseudo-terminal
USAGE
}

QT_SOURCES=${KT84V_QT_SOURCES:-../shared/qt-src}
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
