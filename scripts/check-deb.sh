#!/usr/bin/env bash
# Builds the Debian package, installs it with apt-get, has lintian check it (an error fails the
# check), checks what it put in place (kt84v-serve's service and its user too) and that the
# installed tool starts under Xvfb (its window appears, with a simulated module attached), then
# removes it again.
# Usage: scripts/check-deb.sh [--keep]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
. scripts/demo.sh
. scripts/xvfb.sh

need_packages "${LOOK_PACKAGES[@]}" "${LINT_PACKAGES[@]}"
deb=$(scripts/package.sh --install | tail -n 1)
[ "${1:-}" = "--keep" ] || at_exit 'as_root apt-get remove -y -qq kt84v-tool >/dev/null'
echo "Package: $deb"
depends=$(dpkg-deb --field "$deb" Depends)
echo "$depends"
# kt84v-serve's library, which only it links (and which brings Qt WebSockets).
[[ $depends == *"libqt6httpserver6 "* ]] || { echo "Not a dependency: libqt6httpserver6" >&2; exit 1; }
# Prints nothing for a clean package (run as root, one line saying root is not recommended).
lintian --fail-on error "$deb"
echo "lintian: no errors"
for file in /usr/bin/kt84v-tool /usr/bin/kt84v-sim /usr/bin/kt84v-ctl /usr/bin/kt84v-serve \
    /usr/libexec/kt84v-tool/kt84v-ctl-report /usr/share/man/man1/kt84v-tool.1.gz /usr/share/man/man1/kt84v-ctl.1.gz \
    /usr/share/man/man1/kt84v-sim.1.gz /usr/share/man/man1/kt84v-serve.1.gz \
    /usr/share/bash-completion/completions/kt84v-ctl \
    /lib/systemd/system/kt84v-serve.service /etc/kt84v/serve.ini \
    /usr/share/kt84v-tool/kt84v-serve.rules.yml \
    /usr/share/doc/kt84v-tool/copyright /usr/share/doc/kt84v-tool/changelog.gz \
    /usr/share/metainfo/example.corvena.kt84v_tool.metainfo.xml \
    /usr/share/applications/kt84v-tool.desktop \
    /usr/share/icons/hicolor/48x48/apps/kt84v-tool.png \
    /usr/share/icons/hicolor/scalable/apps/kt84v-tool.svg; do
    [ -e "$file" ] || { echo "Missing after install: $file" >&2; exit 1; }
done
echo "Installed: $(dpkg-query -W -f='${Package} ${Version} (${Status})' kt84v-tool)"
# Without a display, as over ssh.
for program in kt84v-tool kt84v-ctl kt84v-sim kt84v-serve; do
    env -u DISPLAY "/usr/bin/$program" --version
done

# The service: its user in dialout, its configuration a conffile that holds, its unit as systemd
# reads it, and enabled where systemd looks (deb-systemd-helper does that without systemd running).
id -nG kt84v | grep -qw dialout || { echo "The user kt84v is not in dialout: $(id kt84v)" >&2; exit 1; }
dpkg-query -W -f='${Conffiles}' kt84v-tool | grep -q ' /etc/kt84v/serve.ini ' ||
    { echo "/etc/kt84v/serve.ini is not a conffile." >&2; exit 1; }
/usr/bin/kt84v-serve --config /etc/kt84v/serve.ini --check
if command -v systemd-analyze >/dev/null; then
    # It exits 0 on unknown keys and bad values too, saying why: anything said fails.
    said=$(systemd-analyze verify /lib/systemd/system/kt84v-serve.service 2>&1)
    [ -z "$said" ] || { echo "systemd-analyze verify: $said" >&2; exit 1; }
else
    echo "No systemd here (a bare root): the unit is not verified."
fi
[ -L /etc/systemd/system/multi-user.target.wants/kt84v-serve.service ] ||
    { echo "kt84v-serve.service is not enabled." >&2; exit 1; }
echo "The service's user, configuration and unit are in place: $(id kt84v)"

BUILD=build/package
reset_demo
SIM=/usr/bin/kt84v-sim start_demo_module
start_xvfb "$DEMO"
/usr/bin/kt84v-tool &
at_exit "kill $!"
find_window "$MAIN_WINDOW" >/dev/null
echo "The installed kt84v-tool started: its main window is on the screen."
# kt84v-ctl's report, which runs as the program in libexec, on a module of its own.
report=$(mktemp -d)
at_exit "rm -rf '$report'"
/usr/bin/kt84v-sim --baud 9600 >"$report/sim.out" 2>/dev/null &
at_exit "kill $!"
for _ in $(seq 50); do [[ $(head -n 1 "$report/sim.out") == /dev/* ]] && break; sleep 0.1; done
env -u DISPLAY /usr/bin/kt84v-ctl --port "$(head -n 1 "$report/sim.out")" report \
    --out "$report/report.pdf" --count 2 --interval 0
[ -s "$report/report.pdf" ] || { echo "The installed kt84v-ctl wrote no report." >&2; exit 1; }
