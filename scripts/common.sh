# Shared by ./run and ./test: the Debian packages the project needs, installed when missing,
# and one configure-and-build step into a folder under build/.

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools
                qt6-serialport-dev qt6-qpa-plugins libgl-dev)
RUN_PACKAGES=(fonts-noto-cjk)
TEST_PACKAGES=(libmodbus-dev)
LOOK_PACKAGES=(xvfb xauth x11-utils imagemagick fonts-noto-cjk)

need_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Missing Debian packages: ${missing[*]}; run as root or install sudo." >&2
            exit 1
        fi
        as_root=(sudo)
    fi
    echo "Installing missing Debian packages${as_root:+ through sudo}: ${missing[*]}"
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir"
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
