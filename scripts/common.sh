# Shared by the project's scripts: the Debian packages the project needs, installed when
# missing, one configure-and-build step into a folder under build/, and clean-ups at exit.

# libqt6opengl6-dev: Qt6Charts' CMake package needs Qt6OpenGL's, which qt6-charts-dev lacks.
# qt6-l10n-tools: lrelease builds the English translation, lupdate keeps it current.
# qt6-websockets-dev: Qt6HttpServer's CMake package needs Qt6WebSockets', which it does not pull in.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools
                qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev qt6-qpa-plugins libgl-dev
                qt6-l10n-tools qt6-httpserver-dev qt6-websockets-dev libmosquitto-dev)
# qt6-translations-l10n: Qt's own texts ("确定") in Chinese.
# fonts-wqy-zenhei: the test report's face, whose Chinese a PDF reader copies and finds.
# libqt6sql6-sqlite: Qt SQL's SQLite driver, a plugin, for kt84v-serve's spool.
RUN_PACKAGES=(fonts-noto-cjk fonts-wqy-zenhei qt6-translations-l10n libqt6sql6-sqlite)
# The tests measure the captions in the fonts and Qt texts the tool runs with.
# ser2net, python3-serial: a real serial device server (raw TCP and RFC 2217) on the simulated
# module, and a client of it that is not the tool's, for the tests of the tool behind one.
# poppler-utils: the test report's text and pages read back as a reader of the PDF sees them.
# prometheus: the real scraper of kt84v-serve's metrics, and promtool, which checks them.
# mosquitto, mosquitto-clients: a broker of the tests' own for kt84v-serve, and clients of it that
# are not kt84v-serve's.
TEST_PACKAGES=(libmodbus-dev clang libclang-rt-14-dev clang-format git appstream desktop-file-utils
               ser2net python3-serial poppler-utils prometheus mosquitto mosquitto-clients
               "${RUN_PACKAGES[@]}")
LOOK_PACKAGES=(xvfb x11-utils xdotool imagemagick fonts-noto-cjk poppler-utils)
PACKAGE_PACKAGES=(dpkg-dev file)  # file: CPack reads the binaries with it to find their libraries
LINT_PACKAGES=(lintian)  # checks the package as Debian checks its own
# The Windows programs: the cross compiler, the installer's maker, apt-get source for Qt's sources,
# and Qt's own texts in Chinese to compile in. tcl, make: SQLite's amalgamation is written by
# tclsh scripts under make.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix nsis dpkg-dev xz-utils qt6-translations-l10n tcl make)
# Their checks under Wine, on a virtual display, the window's field read through the clipboard,
# kt84v-ctl.exe and kt84v-serve.exe through a device server (ser2net), the metrics fetched, and
# kt84v-serve.exe's MQTT through a broker (mosquitto) to a client of its own (mosquitto-clients).
WINDOWS_CHECK_PACKAGES=(wine64 wine xclip ser2net python3 curl mosquitto mosquitto-clients
                        "${LOOK_PACKAGES[@]}")

# as_root COMMAND...: runs the command as root, directly or through sudo.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "Needs root: $*; run as root or install sudo." >&2
        exit 1
    fi
}

need_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local how=""
    [ "$(id -u)" -ne 0 ] && how=" through sudo"
    echo "Installing missing Debian packages$how: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build DIR [cmake options...]: the configure step is quiet unless it fails; then
# everything it printed is shown, since the reason may be in its plain output.
configure_and_build() {
    local dir=$1 log
    shift
    mkdir -p "$dir"
    log="$dir/configure.log"
    if ! cmake -S . -B "$dir" -G Ninja "$@" >"$log" 2>&1; then
        cat "$log" >&2
        echo "Configuring $dir failed (the output above is also in $log)." >&2
        exit 1
    fi
    cmake --build "$dir"
}

# build_programs DIR [cmake options...]: the programs alone, without the tests and benchmarks
# (nor what only they need).
build_programs() {
    local dir=$1
    shift
    configure_and_build "$dir" -DBUILD_TESTING=OFF "$@"
}

# free_ports COUNT: that many TCP ports on 127.0.0.1 that nothing listens on, on one line.
free_ports() {
    # Python from a folder outside the sources: their serial/ folder would shadow its modules.
    (cd / && /usr/bin/python3 -c '
import socket, sys
sockets = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in sockets: s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in sockets))' "$1")
}

# at_exit COMMAND: runs COMMAND when the script ends, the latest first.
AT_EXIT=()
run_at_exit() {
    local i
    for ((i = ${#AT_EXIT[@]} - 1; i >= 0; i--)); do eval "${AT_EXIT[i]}" || true; done
}
at_exit() {
    AT_EXIT+=("$1")
    trap run_at_exit EXIT
}
