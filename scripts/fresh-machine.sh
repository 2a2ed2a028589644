#!/usr/bin/env bash
# Runs a README command (./run, ./test, or a quoted shell line) as root in a clean clone of this
# repository's committed HEAD, inside a brand-new Debian 12 minbase root, to show what a fresh
# machine needs. Takes minutes: the first run also debootstraps the root and caches it as a tarball.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: scripts/fresh-machine.sh COMMAND...
       scripts/fresh-machine.sh --help

Runs COMMAND (joined with spaces, run with bash -c) as root in a clean clone of this
repository's committed HEAD, at /root/kt84v-tool inside a new Debian 12 (bookworm) minbase
root that has only git and ca-certificates added. Examples:
    scripts/fresh-machine.sh ./test
    scripts/fresh-machine.sh 'QT_QPA_PLATFORM=offscreen timeout 600 ./run'

The whole output goes to a log; at the end it prints the log's last 40 lines, the elapsed time
and the exit status, and exits with the command's status.

Environment:
    KT84V_FRESH_CACHE  where the pristine root tarball, the log (last-run.log) and the
                       temporary roots live (default /var/tmp/kt84v-fresh); delete
                       bookworm-minbase.tar there to bootstrap anew
    QT_QPA_PLATFORM    passed in to the command when set; nothing else of the caller's
                       environment is, but KT84V_QT_SOURCES as below
    KT84V_QT_SOURCES   a folder of Qt module tarballs, copied into the root as
                       /root/shared/qt-src and passed in as KT84V_QT_SOURCES, so that
                       scripts/windows-build.sh takes them instead of Debian's sources
EOF
}

case "${1:-}" in
    -h | --help) usage; exit 0 ;;
    "") usage >&2; exit 2 ;;
esac
COMMAND="$*"

if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-machine: must be run as root (it uses debootstrap, mount and chroot)." >&2
    exit 1
fi

HERE=$(cd "$(dirname "$0")" && pwd -P)
# shellcheck source=scripts/common.sh
. "$HERE/common.sh"
REPO=$(git -C "$HERE" rev-parse --show-toplevel)

SUITE=bookworm
CACHE=${KT84V_FRESH_CACHE:-/var/tmp/kt84v-fresh}
mkdir -p "$CACHE"
# Canonical, so that it compares equal to what /proc shows for mounts and process roots.
CACHE=$(cd "$CACHE" && pwd -P)
TARBALL=$CACHE/$SUITE-minbase.tar
LOG=$CACHE/last-run.log
BOOTSTRAP_LOG=$CACHE/bootstrap.log
CLONE=/root/kt84v-tool
CHROOT_PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

ROOT=""      # the temporary root of this run
BUILD=""     # the root being bootstrapped, while it is
CHILD=""     # the process we wait for, leader of its own process group
STARTED=$SECONDS
LOGGING=""
COMMAND_STARTED=""
COMMAND_ENDED=""

say() {
    echo "fresh-machine: $*"
    [ ! -e "$LOG" ] || echo "fresh-machine: $*" >>"$LOG"
}

# mounts_under DIR: the mount points at or under DIR, the latest mounted first.
mounts_under() {
    local dir=$1 point
    while read -r _ point _; do
        point=$(printf '%b' "$point")   # /proc/mounts writes spaces and the like as \040
        if [ "$point" = "$dir" ] || [[ $point == "$dir"/* ]]; then echo "$point"; fi
    done </proc/self/mounts | tac
}

# rooted_pids DIR: the processes whose root is DIR or below (one find, as a /proc scan per
# process would be slow to repeat).
rooted_pids() {
    local pattern
    pattern=$(printf '%s' "$1" | sed 's/[][*?\\]/\\&/g')
    find /proc -mindepth 2 -maxdepth 2 -name root \( -lname "$pattern" -o -lname "$pattern/*" \) \
        2>/dev/null | cut -d/ -f3
}

# kill_rooted DIR: ends the processes running inside DIR, politely first.
kill_rooted() {
    local dir=$1 signal deadline pids
    for signal in TERM KILL; do
        mapfile -t pids < <(rooted_pids "$dir")
        [ ${#pids[@]} -gt 0 ] || return 0
        kill "-$signal" "${pids[@]}" 2>/dev/null || true
        deadline=$((SECONDS + 5))
        while [ "$SECONDS" -lt "$deadline" ]; do
            sleep 0.2
            [ -n "$(rooted_pids "$dir")" ] || return 0
        done
    done
    echo "fresh-machine: processes still running in $dir: $(rooted_pids "$dir" | xargs)" >&2
}

# teardown DIR: kills what runs inside, unmounts what is mounted inside and removes it; leaves
# it in place if anything is still mounted, so that rm never reaches into a mounted folder.
teardown() {
    local dir=$1 point left
    [ -n "$dir" ] && [ -d "$dir" ] || return 0
    kill_rooted "$dir"
    for _ in 1 2 3; do
        mapfile -t left < <(mounts_under "$dir")
        [ ${#left[@]} -gt 0 ] || break
        for point in "${left[@]}"; do
            umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true
        done
    done
    mapfile -t left < <(mounts_under "$dir")
    if [ ${#left[@]} -gt 0 ]; then
        echo "fresh-machine: still mounted, not removing $dir: ${left[*]}" >&2
        return 1
    fi
    rm -rf --one-file-system "$dir"
}

# stop_child: ends the process group we started, if it still runs (e.g. on Ctrl+C).
# shellcheck disable=SC2317  # run from finish, the EXIT trap
stop_child() {
    [ -n "$CHILD" ] && kill -0 "$CHILD" 2>/dev/null || return 0
    kill -TERM -- "-$CHILD" 2>/dev/null || kill -TERM "$CHILD" 2>/dev/null
    local tries
    for ((tries = 0; tries < 50; tries++)); do
        kill -0 "$CHILD" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL -- "-$CHILD" 2>/dev/null || kill -KILL "$CHILD" 2>/dev/null
}

elapsed() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# shellcheck disable=SC2317  # the EXIT trap
finish() {
    local status=$?
    set +e
    trap '' INT TERM HUP   # a second Ctrl+C must not cut the clean-up short
    exec 1>&3 2>&4         # a signal may come while the output still goes to the log
    stop_child
    [ -n "$COMMAND_STARTED" ] && [ -z "$COMMAND_ENDED" ] && COMMAND_ENDED=$SECONDS
    teardown "$ROOT" || status=1
    teardown "$BUILD" || status=1
    if [ -n "$LOGGING" ]; then
        echo "----- last 40 lines of $LOG -----"
        tail -n 40 "$LOG"
        echo "-----"
        local took=""
        [ -z "$COMMAND_STARTED" ] ||
            took="command took $(elapsed $((COMMAND_ENDED - COMMAND_STARTED))), "
        say "${took}all took $(elapsed $((SECONDS - STARTED))); exit status $status"
    fi
    exit "$status"
}
exec 3>&1 4>&2
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# run_child COMMAND...: runs it in its own process group and waits; waiting in the background
# lets a signal reach our traps at once, and the group lets the clean-up end all of it.
run_child() {
    local status=0
    (
        # Nothing of ours or of our caller's open files reaches inside.
        for fd in /proc/self/fd/*; do
            fd=${fd##*/}
            [ "$fd" -le 2 ] || eval "exec $fd>&-" 2>/dev/null || true
        done
        exec setsid "$@"
    ) &
    CHILD=$!
    wait "$CHILD" || status=$?
    CHILD=""
    return "$status"
}

# host_mirror: the first URI of a deb source for the suite in the host's apt sources.
host_mirror() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        # deb [options] URI SUITE COMPONENT...
        awk -v suite="$SUITE" '$1 == "deb" {
            i = 2
            if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
            if ($(i + 1) == suite) { print $i; exit }
        }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk -v suite="$SUITE" '
            function flush() {
                if (!found && enabled != "no" && (" " types " ") ~ / deb / &&
                    (" " suites " ") ~ (" " suite " ")) {
                    split(uris, u, " "); print u[1]; found = 1
                }
                types = suites = uris = enabled = ""
            }
            /^[ \t]*$/ { flush(); next }
            /^#/ { next }
            { key = tolower($1); $1 = "" }
            key == "types:" { types = $0 }
            key == "uris:" { uris = $0 }
            key == "suites:" { suites = $0 }
            key == "enabled:" { enabled = tolower($2) }
            END { flush() }' "$file"
    done
}

# The pristine root, made once: debootstrap in a folder of its own, then a tarball of it.
make_tarball() {
    local mirror
    mirror=$(host_mirror | head -n 1)
    if [ -z "$mirror" ]; then
        echo "fresh-machine: found no deb source for $SUITE in /etc/apt; cannot bootstrap." >&2
        exit 1
    fi
    need_packages debootstrap >>"$LOG" 2>&1
    BUILD=$(mktemp -d "$CACHE/bootstrap.XXXXXX")
    say "bootstrapping $SUITE minbase from $mirror (once; log in $BOOTSTRAP_LOG)"
    if ! run_child debootstrap --variant=minbase --include=git,ca-certificates \
        "$SUITE" "$BUILD" "$mirror" >"$BOOTSTRAP_LOG" 2>&1; then
        tail -n 20 "$BOOTSTRAP_LOG" >&2
        echo "fresh-machine: debootstrap failed; see $BOOTSTRAP_LOG" >&2
        exit 1
    fi
    # Like a fresh install: no downloaded packages, and package lists only after apt-get update.
    find "$BUILD/var/cache/apt/archives" -name '*.deb' -delete
    find "$BUILD/var/lib/apt/lists" -mindepth 1 -maxdepth 1 ! -name partial ! -name lock \
        -exec rm -rf {} +
    chmod 755 "$BUILD"   # the tarball keeps the mode of its top, which is / inside
    tar --numeric-owner --one-file-system -C "$BUILD" -cf "$TARBALL.part" .
    mv "$TARBALL.part" "$TARBALL"
    teardown "$BUILD"
    BUILD=""
}

# copy_apt_setup: the host's apt sources, the keyrings they name and the apt settings that
# reaching the host's mirror takes (proxies, leniency about stale Release files).
copy_apt_setup() {
    local file key
    rm -f "$ROOT/etc/apt/sources.list"
    [ ! -f /etc/apt/sources.list ] || cp /etc/apt/sources.list "$ROOT/etc/apt/sources.list"
    mkdir -p "$ROOT/etc/apt/sources.list.d" "$ROOT/etc/apt/apt.conf.d"
    find "$ROOT/etc/apt/sources.list.d" -mindepth 1 -delete
    # Not the entries our own scripts add (kt84v-*): a fresh machine has none of them.
    for file in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ ! -f "$file" ] || [[ $(basename "$file") == kt84v-* ]] ||
            cp "$file" "$ROOT/etc/apt/sources.list.d/"
    done
    while read -r key; do
        if [ ! -f "$key" ] || [ -e "$ROOT$key" ]; then continue; fi
        mkdir -p "$(dirname "$ROOT$key")"
        cp "$key" "$ROOT$key"
    done < <(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
                 /etc/apt/sources.list.d/*.sources 2>/dev/null |
             grep -oiE 'signed-by[:=][[:space:]]*/[^] ,[:space:]]+' | sed -E 's/^[^/]*//' | sort -u)
    local reach='Acquire::(([a-z]+::)?Proxy|Check-Valid-Until|Check-Date|Max-ValidTime|https?::)'
    for file in /etc/apt/apt.conf.d/*; do
        [ -f "$file" ] || continue
        if grep -qiE "$reach" "$file"; then cp "$file" "$ROOT/etc/apt/apt.conf.d/"; fi
    done
}

# make_devices: /proc, /sys, device nodes, pseudo-terminals and /dev/shm inside the root.
make_devices() {
    local node
    mount -t proc proc "$ROOT/proc"
    mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$ROOT/sys"
    mkdir -p "$ROOT/dev"
    for node in null zero full random urandom tty; do
        [ -c "$ROOT/dev/$node" ] && continue
        # Where the root could not be given the node itself, the host's stands in.
        rm -f "$ROOT/dev/$node"
        touch "$ROOT/dev/$node"
        mount --bind "/dev/$node" "$ROOT/dev/$node"
    done
    for node in fd:/proc/self/fd stdin:/proc/self/fd/0 stdout:/proc/self/fd/1 \
        stderr:/proc/self/fd/2; do
        [ -e "$ROOT/dev/${node%%:*}" ] || ln -sfn "${node#*:}" "$ROOT/dev/${node%%:*}"
    done
    # A devpts of its own, so that ptys opened inside live inside.
    mkdir -p "$ROOT/dev/pts"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$ROOT/dev/pts"
    rm -f "$ROOT/dev/ptmx"
    ln -s pts/ptmx "$ROOT/dev/ptmx"
    mkdir -p "$ROOT/dev/shm"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$ROOT/dev/shm"
    chmod 1777 "$ROOT/tmp" "$ROOT/var/tmp"
}

: >"$LOG"
LOGGING=1
say "running '$COMMAND' in a fresh $SUITE root; whole log in $LOG"
if [ ! -f "$TARBALL" ]; then
    # One bootstrap at a time, when two runs start together on a new machine.
    exec {lock}>"$CACHE/.bootstrap.lock"
    flock "$lock"
    [ -f "$TARBALL" ] || make_tarball
    exec {lock}>&-
fi

ROOT=$(mktemp -d "$CACHE/root.XXXXXX")
tar --numeric-owner -C "$ROOT" -xpf "$TARBALL"
chmod 755 "$ROOT"   # mktemp made it 0700, and users such as _apt must get through /
copy_apt_setup
rm -f "$ROOT/etc/resolv.conf"
cp -L /etc/resolv.conf "$ROOT/etc/resolv.conf"
make_devices

head_commit=$(git -C "$REPO" rev-parse HEAD)
git -c safe.directory="$REPO" clone --quiet --no-local "$REPO" "$ROOT$CLONE"
# A clone takes the branch HEAD names; make sure it is the commit checked out here.
[ "$(git -C "$ROOT$CLONE" rev-parse HEAD)" = "$head_commit" ] ||
    git -C "$ROOT$CLONE" checkout --quiet --detach "$head_commit"
if [ -n "${KT84V_QT_SOURCES:-}" ]; then
    mkdir -p "$ROOT/root/shared"
    cp -r "$KT84V_QT_SOURCES" "$ROOT/root/shared/qt-src"
fi
say "clone of $(git -C "$REPO" log -1 --format='%h %s' "$head_commit") at $CLONE; setup took" \
    "$(elapsed $((SECONDS - STARTED)))"

env_vars=(HOME=/root PATH="$CHROOT_PATH" LANG=C.UTF-8 TERM="${TERM:-dumb}"
          DEBIAN_FRONTEND=noninteractive)
[ -z "${QT_QPA_PLATFORM+set}" ] || env_vars+=(QT_QPA_PLATFORM="$QT_QPA_PLATFORM")
[ -z "${KT84V_QT_SOURCES:-}" ] || env_vars+=(KT84V_QT_SOURCES=/root/shared/qt-src)
COMMAND_STARTED=$SECONDS
status=0
run_child env -i "${env_vars[@]}" "$(command -v chroot)" "$ROOT" \
    /usr/bin/env -C "$CLONE" /bin/bash -c "$COMMAND" </dev/null >>"$LOG" 2>&1 || status=$?
COMMAND_ENDED=$SECONDS
exit "$status"
