# Sourced by scripts/windows-build.sh: Qt 6.4.2 for Windows (MinGW-w64, static, Release), with
# static SQLite and libmosquitto beside it, built once from source and cached under
# $KT84V_QT_CACHE (default /var/tmp/kt84v-qt-mingw-6.4.2). Its sources are Debian's own source
# packages qt6-base, qt6-serialport, qt6-charts, qt6-websockets, qt6-httpserver, sqlite3 and
# mosquitto; or, for a Qt module, its tarball in a folder given to build_windows_qt, checked
# against its SHA256SUMS.

QT_VERSION=6.4.2
QT_CACHE=${KT84V_QT_CACHE:-/var/tmp/kt84v-qt-mingw-$QT_VERSION}
QT_PREFIX=$QT_CACHE/install
MINGW_TOOLCHAIN=$QT_CACHE/mingw-w64-x86_64.cmake
# Built on qtbase in this order (Qt HttpServer needs Qt WebSockets); Debian's source package of
# qtNAME is qt6-NAME.
QT_MODULES=(qtserialport qtcharts qtwebsockets qthttpserver)

# Only what the programs use: widgets, the tests' Qt Test, the network for device servers, and
# Qt SQL with its SQLite driver alone for kt84v-serve's spool. Debian's qtbase source comes
# without Qt's own SQLite, so the driver links the one built here (SQLITE_PATHS).
# The Windows platform plugin of 6.4.2 does not build without OpenGL, so it stays (dynamic).
# Debian's qtbase source lacks the Wacom tablet header, hence no tablet events.
QTBASE_OPTIONS=(-DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release
                -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
                -DFEATURE_tabletevent=OFF -DFEATURE_printsupport=OFF
                -DFEATURE_dbus=OFF -DFEATURE_opengl_dynamic=ON
                -DFEATURE_sql=ON -DFEATURE_system_sqlite=ON -DFEATURE_sql_odbc=OFF
                -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF)
QT_MODULE_OPTIONS=(-DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF)

# SQLite, from Debian's sqlite3: its amalgamation written natively (which runs tclsh), compiled
# into a static libsqlite3.a. Qt's driver asks for a column's table
# (sqlite3_column_table_name16).
SQLITE_DEFINES=(-DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA)
# libmosquitto, from Debian's mosquitto: the client library alone, static, without TLS (that
# would need OpenSSL built for MinGW too) or a thread of its own.
MOSQUITTO_OPTIONS=(-DCMAKE_BUILD_TYPE=Release -DWITH_STATIC_LIBRARIES=ON -DWITH_TLS=OFF
                   -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_CLIENTS=OFF -DWITH_PLUGINS=OFF
                   -DDOCUMENTATION=OFF -DWITH_CJSON=OFF -DWITH_THREADING=OFF)
# Both go into Qt's prefix. The toolchain has CMake search MinGW's own folders alone, so the
# builds are told where they are: Qt's lookup of SQLite (qtbase, and a program that links Qt
# SQL's driver) and the project's of libmosquitto (cmake/FindMosquitto.cmake).
SQLITE_PATHS=(-DSQLite3_INCLUDE_DIR="$QT_PREFIX/include"
              -DSQLite3_LIBRARY="$QT_PREFIX/lib/libsqlite3.a")
MOSQUITTO_PATHS=(-DMOSQUITTO_INCLUDE_DIR="$QT_PREFIX/include"
                 -DMOSQUITTO_LIBRARY="$QT_PREFIX/lib/libmosquitto_static.a")

write_mingw_toolchain() {
    cat >"$MINGW_TOOLCHAIN" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
EOF
}

# A deb-src entry for Debian's own archive, in a file of this script's, when apt has none.
ensure_deb_src() {
    if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return 0
    fi
    local list=/etc/apt/sources.list.d/kt84v-deb-src.sources
    echo "Adding Debian's source archive for apt-get source: $list"
    as_root tee "$list" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    as_root apt-get update -qq
}

# module_tarball MODULE: the name of its tarball in a folder given to build_windows_qt.
module_tarball() {
    echo "$1-$QT_VERSION-src.tar.xz"
}

# check_module_tarball DIR MODULE: the module's tarball in DIR matches its line in DIR/SHA256SUMS.
check_module_tarball() {
    local dir=$1 tarball line
    tarball=$(module_tarball "$2")
    line=$(awk -v file="$tarball" '$2 == file' "$dir/SHA256SUMS" 2>/dev/null)
    if [ -z "$line" ] || ! (cd "$dir" && sha256sum --check --quiet --strict - <<<"$line"); then
        echo "windows-build: $dir/$tarball has no line in $dir/SHA256SUMS that it matches." >&2
        exit 1
    fi
}

# debian_versions PACKAGE: the versions of the source package that apt offers.
debian_versions() {
    apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u
}

# check_debian_sources PACKAGE...: apt offers each source package.
check_debian_sources() {
    local package
    for package in "$@"; do
        if [ -z "$(debian_versions "$package")" ]; then
            echo "windows-build: apt knows no source package $package, which the build needs." >&2
            exit 1
        fi
    done
}

# check_debian_versions PACKAGE...: apt offers each source package at Qt $QT_VERSION only.
check_debian_versions() {
    local package version
    check_debian_sources "$@"
    for package in "$@"; do
        while read -r version; do
            case $version in
                "$QT_VERSION"[-+]*) ;;
                *)
                    echo "windows-build: Debian's $package is $version;" \
                        "the build needs Qt $QT_VERSION." >&2
                    [ "$package" = qt6-base ] ||
                        echo "A module can come from its tarball: --qt-sources DIR." >&2
                    exit 1
                    ;;
            esac
        done < <(debian_versions "$package")
    done
}

# What the cache is: qtbase's and SQLite's Debian versions, the modules' Qt version,
# libmosquitto's Debian version and options (its lines begin with "mosquitto "), the options and
# the compiler. Its qtbase, which links SQLite, is reused only while all but the modules and
# libmosquitto are the same.
qt_inputs() {
    debian_versions qt6-base
    debian_versions sqlite3 | sed 's/^/sqlite3 /'
    printf 'sqlite3 %s\n' "${SQLITE_DEFINES[@]}"
    printf "%s $QT_VERSION\n" "${QT_MODULES[@]}"
    mosquitto_inputs
    printf '%s\n' "${QTBASE_OPTIONS[@]}" "${QT_MODULE_OPTIONS[@]}"
    x86_64-w64-mingw32-g++-posix --version | head -n 1
}

# mosquitto_inputs: the lines of qt_inputs that libmosquitto was built from and with.
mosquitto_inputs() {
    debian_versions mosquitto | sed 's/^/mosquitto /'
    printf 'mosquitto %s\n' "${MOSQUITTO_OPTIONS[@]}"
}

# stamp_inputs STAMP: what qt_inputs wrote. A stamp may name a module by its tarball's sum and
# file name; only the version counts, as Debian's source and the tarball of the same Qt tag hold
# the same code.
stamp_inputs() {
    sed -E 's/^[0-9a-f]{64}  (qt[a-z]+)-([0-9.]+)-src\.tar\.xz$/\1 \2/' "$1"
}

# lock_qt_cache: waits while another build holds the cache, then holds it until this script
# ends: the programs are compiled against it, so it must not be rebuilt under them either. The
# lock file is opened for reading only, so that a cache another user made serves as well.
lock_qt_cache() {
    local lock=$QT_CACHE.lock
    mkdir -p "$(dirname "$lock")"
    [ -e "$lock" ] || : >"$lock"
    exec {QT_CACHE_LOCK}<"$lock"
    if ! flock -n "$QT_CACHE_LOCK"; then
        echo "windows-build: waiting for another build that holds the Qt cache ($lock)"
        flock "$QT_CACHE_LOCK"
    fi
}

# source_package PART: Debian's source package of a Qt module (qtNAME is qt6-NAME), of sqlite3
# or of mosquitto.
source_package() {
    case $1 in
        qt*) echo "qt6-${1#qt}" ;;
        *) echo "$1" ;;
    esac
}

# source_folder PART: where its source unpacked in $QT_CACHE/src, from Debian or a tarball.
source_folder() {
    find "$QT_CACHE/src" -maxdepth 1 -type d \
        \( -name "$(source_package "$1")-[0-9]*" -o -name "$1-$QT_VERSION" \) | head -n 1
}

# base_lines: the lines of qt_inputs or stamp_inputs that name neither a module nor
# libmosquitto: what qtbase was built from and with.
base_lines() {
    grep -Ev '^(qt[a-z]+ [0-9.]+|mosquitto .*)$'
}

# build_windows_qt [TARBALLS_DIR]: leaves a static Qt for MinGW, SQLite and libmosquitto in
# $QT_PREFIX, holding the cache until this script ends. Each Qt module comes from its tarball in
# TARBALLS_DIR when that holds it, or else from Debian. A cache whose qtbase is still good only
# gets the modules it lacks, and libmosquitto when it lacks this one.
build_windows_qt() {
    local tarballs=${1:-} stamp=$QT_CACHE/inputs.txt inputs jobs module part
    local packages=(qt6-base) from_tarballs=() parts=()
    if [ -n "$tarballs" ]; then
        tarballs=$(cd "$tarballs" && pwd -P)
    fi
    for module in "${QT_MODULES[@]}"; do
        if [ -n "$tarballs" ] && [ -f "$tarballs/$(module_tarball "$module")" ]; then
            check_module_tarball "$tarballs" "$module"
            from_tarballs+=("$module")
        else
            packages+=("$(source_package "$module")")
        fi
    done
    if [ -n "$tarballs" ] && [ ${#from_tarballs[@]} -eq 0 ]; then
        echo "windows-build: $tarballs holds none of" \
            "$(for module in "${QT_MODULES[@]}"; do module_tarball "$module"; done | xargs)." >&2
        exit 1
    fi
    ensure_deb_src
    check_debian_versions "${packages[@]}"
    check_debian_sources sqlite3 mosquitto
    lock_qt_cache
    mkdir -p "$QT_CACHE"
    inputs=$(qt_inputs)
    if [ -f "$stamp" ] && [ -d "$QT_PREFIX/lib/cmake/Qt6" ] &&
        [ "$(stamp_inputs "$stamp" | base_lines)" = "$(base_lines <<<"$inputs")" ]; then
        for module in "${QT_MODULES[@]}"; do
            stamp_inputs "$stamp" | grep -qxF "$module $QT_VERSION" || parts+=("$module")
        done
        [ "$(grep '^mosquitto ' "$stamp")" = "$(mosquitto_inputs)" ] || parts+=(mosquitto)
        if [ ${#parts[@]} -eq 0 ]; then
            echo "Qt $QT_VERSION for Windows: cached in $QT_CACHE"
            return 0
        fi
        echo "Qt $QT_VERSION for Windows: adding ${parts[*]} to $QT_CACHE"
    else
        parts=(sqlite3 qtbase "${QT_MODULES[@]}" mosquitto)
        echo "Qt $QT_VERSION for Windows: building in $QT_CACHE" \
            "(minutes: about 4 on 15 cores, 5 on 6)"
        rm -rf "$QT_PREFIX" "$stamp"
    fi
    local started=$SECONDS
    rm -rf "$QT_CACHE/src" "$QT_CACHE/build"
    mkdir -p "$QT_CACHE/src" "$QT_CACHE/build"
    write_mingw_toolchain
    jobs=$(nproc)

    # Debian's source packages of what is built, unless it comes from a tarball.
    packages=()
    for part in "${parts[@]}"; do
        if [[ " ${from_tarballs[*]} " = *" $part "* ]]; then
            echo "  $part from $tarballs/$(module_tarball "$part")"
            tar -xJf "$tarballs/$(module_tarball "$part")" -C "$QT_CACHE/src"
        else
            packages+=("$(source_package "$part")")
        fi
    done
    if [ ${#packages[@]} -gt 0 ]; then
        echo "  ${packages[*]} from Debian"
        (cd "$QT_CACHE/src" && apt-get source -qq "${packages[@]}" >../apt-source.log 2>&1) || {
            cat "$QT_CACHE/apt-source.log" >&2
            echo "windows-build: apt-get source ${packages[*]} failed." >&2
            exit 1
        }
    fi
    for part in "${parts[@]}"; do
        case $part in
            sqlite3) build_step sqlite3 build_sqlite "$(source_folder sqlite3)" ;;
            qtbase)
                build_step qtbase build_qt_module "$(source_folder qtbase)" \
                    "${QTBASE_OPTIONS[@]}" "${SQLITE_PATHS[@]}"
                ;;
            mosquitto) build_step mosquitto build_mosquitto "$(source_folder mosquitto)" ;;
            *)
                build_step "$part" build_qt_module "$(source_folder "$part")" \
                    -DCMAKE_PREFIX_PATH="$QT_PREFIX" "${QT_MODULE_OPTIONS[@]}"
                ;;
        esac
    done
    echo "$inputs" >"$stamp"
    rm -rf "$QT_CACHE/build" "$QT_CACHE/src"
    echo "Qt $QT_VERSION for Windows built in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
}

# build_step NAME COMMAND...: runs one part's COMMAND, quietly unless it fails. The command
# builds in $build and logs to $QT_CACHE/build/NAME.log.
build_step() {
    local name=$1 log=$QT_CACHE/build/$1.log
    local build=$QT_CACHE/build/$1
    shift
    echo "  $name"
    if ! "$@" >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "windows-build: building $name failed (the whole output is in $log)." >&2
        exit 1
    fi
}

# mingw_cmake SOURCE [cmake options...]: configures SOURCE in $build for MinGW.
mingw_cmake() {
    local source=$1
    shift
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$MINGW_TOOLCHAIN" "$@"
}

# build_qt_module SOURCE [cmake options...]: configures, builds and installs one Qt module.
build_qt_module() {
    local source=$1
    shift
    mingw_cmake "$source" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_INSTALL_PREFIX="$QT_PREFIX" "$@" &&
        cmake --build "$build" --parallel "$jobs" && cmake --install "$build"
}

# build_sqlite SOURCE: SQLite's amalgamation, written by a native configure (which needs only
# tclsh, make and gcc), compiled for MinGW into a static library.
build_sqlite() {
    local source=$1
    mkdir -p "$build" &&
        (cd "$build" && "$source/configure" --disable-tcl && make -j "$jobs" sqlite3.c) &&
        x86_64-w64-mingw32-gcc-posix -O2 "${SQLITE_DEFINES[@]}" -c "$build/sqlite3.c" \
            -o "$build/sqlite3.o" &&
        x86_64-w64-mingw32-ar rcs "$build/libsqlite3.a" "$build/sqlite3.o" &&
        install -D -m 644 -t "$QT_PREFIX/include" "$build/sqlite3.h" "$build/sqlite3ext.h" &&
        install -D -m 644 -t "$QT_PREFIX/lib" "$build/libsqlite3.a"
}

# build_mosquitto SOURCE: the static client library and its headers; its install step would
# want the shared library as well, so they are copied.
build_mosquitto() {
    local source=$1
    mingw_cmake "$source" "${MOSQUITTO_OPTIONS[@]}" &&
        cmake --build "$build" --parallel "$jobs" --target libmosquitto_static &&
        install -D -m 644 -t "$QT_PREFIX/include" "$source/include/mosquitto.h" \
            "$source/include/mqtt_protocol.h" &&
        install -D -m 644 -t "$QT_PREFIX/lib" "$build/lib/libmosquitto_static.a"
}
