#!/usr/bin/env bash
# Builds the Windows programs (scripts/windows-build.sh --tests) and checks them under Wine on
# this machine, in a Wine folder of its own: the test programs that need no pseudo-terminal,
# kt84v-ctl.exe against kt84v-sim on a COM port that Wine maps to the module's pseudo-terminal and
# through ser2net (raw and RFC 2217), kt84v-serve.exe polling the module through ser2net and
# serving its metrics, and publishing to mosquitto (its spool holding the samples while the broker
# is away), and the installer: a silent install, the installed kt84v-tool.exe reading
# CH1 as a person would, and a silent uninstall that leaves nothing behind. Prints each step's outcome and the
# sizes; exits 1 when any step fails. Arguments go to windows-build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
. scripts/xvfb.sh
. scripts/ser2net.sh

need_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" \
    "${WINDOWS_CHECK_PACKAGES[@]}"
scripts/windows-build.sh --tests "$@"
WINDOWS=build/windows
echo "Building kt84v-sim (Linux) into build/run"
build_programs build/run -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
SIM=build/run/sim/kt84v-sim

WORK=$(mktemp -d /tmp/kt84v-windows-check.XXXXXX)
at_exit 'rm -rf "$WORK"'
export WINEPREFIX=$WORK/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The Windows programs in Chinese, as the technicians run them (Wine takes the Windows locale from
# these; the Linux tools here keep theirs).
WINE_LOCALE=(LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8)
wine() { env "${WINE_LOCALE[@]}" wine "$@"; }
start_xvfb "$WORK"
FAILED=0
# step NAME COMMAND...: runs COMMAND with its output in a log; prints the outcome.
step() {
    local name=$1 log
    shift
    STEPS=$((STEPS + 1))
    log=$WORK/step-$STEPS.log
    if "$@" >"$log" 2>&1; then
        printf '  ok    %s\n' "$name"
    else
        printf '  FAIL  %s\n' "$name"
        sed 's/^/        /' "$log" | tail -n 25
        FAILED=1
    fi
}
STEPS=0

# map_com N DEVICE: Wine's COMn is DEVICE from its next start on.
map_com() {
    wine reg add 'HKLM\Software\Wine\Ports' /v "COM$1" /d "$2" /f >/dev/null 2>&1
    restart_wineserver
}
# Wine's server prints its own state at times; it goes to a log of its own, not the programs'.
restart_wineserver() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    wineserver -p >>"$WORK/wineserver.log" 2>&1
}

echo "Preparing a Wine folder in $WINEPREFIX"
wineboot --init >/dev/null 2>&1
at_exit 'wineserver -k 2>/dev/null'
restart_wineserver
# Windows has SimSun; here its stand-in has the same metrics: CJK a full em, Latin half of one.
for font in SimSun 宋体; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /d 'Noto Sans Mono CJK SC' \
        /f >/dev/null 2>&1
done

# start_sim OUT [options...]: a simulated module; its device path is the first line of OUT.
start_sim() {
    local out=$1 i
    shift
    "$SIM" "$@" </dev/null >"$out" 2>/dev/null &
    SIM_PID=$!
    at_exit "kill $SIM_PID 2>/dev/null"
    for i in $(seq 50); do
        [ -s "$out" ] && return 0
        sleep 0.1
    done
    echo "windows-check: kt84v-sim did not start." >&2
    exit 1
}

# expect STATUS PATTERN COMMAND...: COMMAND exits with STATUS and prints a line matching PATTERN
# (on stdout or stderr).
expect() {
    local status=$1 pattern=$2 got=0
    shift 2
    "$@" >"$WORK/out" 2>&1 || got=$?
    tr -d '\r' <"$WORK/out"
    [ "$got" -eq "$status" ] || { echo "exit $got, not $status"; return 1; }
    tr -d '\r' <"$WORK/out" | grep -Eq "$pattern" || { echo "no line matching: $pattern"; return 1; }
}

ctl() { wine "$WINDOWS/kt84v-ctl.exe" "$@"; }

echo "The test programs under Wine:"
# unit_test NAME [arguments]: one test program, its report written where Qt Test is told.
unit_test() {
    local name=$1 report
    shift
    report=$WORK/$name.txt
    wine "$WINDOWS/tests/$name.exe" "$@" -o "$(winepath -w "$report"),txt" >/dev/null 2>&1 || {
        tr -d '\r' <"$report" | grep -a -E -A3 'FAIL!|QFATAL' || tr -d '\r' <"$report" | tail -n 20
        return 1
    }
    tr -d '\r' <"$report" | grep -E '^Totals'
}
# functions_but NAME FUNCTION: the test functions of the test program NAME but FUNCTION.
functions_but() {
    wine "$WINDOWS/tests/$1.exe" -functions | tr -d '\r' | sed 's/()$//' | grep -vxF "$2"
}
for test in "$WINDOWS"/tests/tst_*.exe; do
    name=$(basename "$test" .exe)
    # What measures text (the captions' fit, the chart's time labels) needs the system's own
    # fonts: the real platform, on the display. Qt's offscreen platform has none on Windows.
    if [ "$name" = tst_language ] || [ "$name" = tst_monitorhistory ]; then
        step "$name (on the Windows platform)" unit_test "$name" -platform windows
    elif [ "$name" = tst_serve ]; then
        # Prometheus's promtool runs on Linux only; the text it checks there is the same here.
        mapfile -t functions < <(functions_but "$name" promtoolPasses)
        step "$name (but promtoolPasses)" unit_test "$name" "${functions[@]}"
    else
        step "$name" unit_test "$name"
    fi
done

echo "kt84v-ctl.exe against kt84v-sim on COM5:"
start_sim "$WORK/sim.out"
MODULE_PID=$SIM_PID
map_com 5 "$(head -n 1 "$WORK/sim.out")"
step "read all" expect 0 '^ch1 25\.3$' ctl --port COM5 read all
step "write offset1=-0.5, read back" expect 0 'offset1' ctl --port COM5 write offset1=-0.5
step "read offset1" expect 0 '^offset1 -0\.5$' ctl --port COM5 read offset1
step "scan --addresses 1-5" expect 0 'COM5 .* 9600 +1 ' \
    ctl scan --ports COM5 --rates 9600 --addresses 1-5
step "a port no module answers on (exit 3)" expect 3 'no answer' \
    ctl --port COM5 --address 9 read ch1
step "a COM port that is not there (exit 2)" expect 2 'COM9' ctl --port COM9 read ch1
step "a rate without a code (exit 1, nothing opened)" expect 1 '43000' ctl --port COM5 --baud 43000 read ch1
# The report draws its text with the system's fonts: it must hold text, not only shapes.
report_as_text() {
    expect 0 '^report written to' ctl --port COM5 report --out "$(winepath -w "$WORK/report.pdf")" \
        --count 3 --interval 0.2 --by "Li Wei" --comment "under Wine" || return 1
    pdftotext "$WORK/report.pdf" "$WORK/report.txt" &&
        grep -q 23100 "$WORK/report.txt" && grep -q 'under Wine' "$WORK/report.txt" ||
        { echo "the report's text lacks the module's ID or the comment"; return 1; }
    pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$WORK/report.pdf" "$WINDOWS/windows-report"
    echo "page 1: $WINDOWS/windows-report.png"
}
step "report --out, its text read back" report_as_text
start_ser2net "$(head -n 1 "$WORK/sim.out")" "$WORK"
echo "kt84v-ctl.exe through ser2net:"
step "read temps over rfc2217://" expect 0 '^ch2 -20\.0$' \
    ctl --port "rfc2217://127.0.0.1:$RFC2217_PORT" read temps
step "write offset1=-0.1 (FF FF) over rfc2217://, read back" expect 0 '^offset1 -0\.1$' \
    ctl --port "rfc2217://127.0.0.1:$RFC2217_PORT" write offset1=-0.1
step "read offset1 over tcp://" expect 0 '^offset1 -0\.1$' \
    ctl --port "tcp://127.0.0.1:$RAW_PORT" read offset1
step "a raw port as rfc2217:// (exit 2)" expect 2 'does not speak RFC 2217' \
    ctl --port "rfc2217://127.0.0.1:$RAW_PORT" read ch1
stop_ser2net
step "a server that is gone (exit 2)" expect 2 'refused' \
    ctl --port "rfc2217://127.0.0.1:$RFC2217_PORT" read ch1

echo "kt84v-serve.exe on COM5 and, through ser2net, on a second module:"
start_sim "$WORK/sim3.out"
start_ser2net "$(head -n 1 "$WORK/sim3.out")" "$WORK"
serve() { wine "$WINDOWS/kt84v-serve.exe" "$@"; }
read -r METRICS_PORT < <(free_ports 1)
METRICS=http://127.0.0.1:$METRICS_PORT/metrics
cat >"$WORK/serve.ini" <<EOF_INI
[serve]
name=wine-check
interval=1
metrics=127.0.0.1:$METRICS_PORT

[line com5]
port=COM5
stations=1

[line hall]
port=rfc2217://127.0.0.1:$RFC2217_PORT
stations=1
name.1=boiler return
EOF_INI
SERVE_INI=$(winepath -w "$WORK/serve.ini")
{ cat "$WORK/serve.ini" && echo speed=9600; } >"$WORK/bad.ini"
VERSION=$(sed -n 's/^project(kt84v-tool VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
step "--version" expect 0 "^kt84v-serve $VERSION\$" serve --version
step "--check" expect 0 "^line hall: rfc2217://127\.0\.0\.1:$RFC2217_PORT" \
    serve --config "$SERVE_INI" --check
step "--check, an unknown key (exit 1)" expect 1 \
    "^kt84v-serve: .*bad\.ini:$(wc -l <"$WORK/bad.ini"): speed: " \
    serve --config "$(winepath -w "$WORK/bad.ini")" --check

# start_serve INI: kt84v-serve.exe running on INI (a Windows path) as SERVE_PID, its log in
# $WORK/serve.log.
start_serve() {
    (exec env "${WINE_LOCALE[@]}" wine "$WINDOWS/kt84v-serve.exe" --config "$1" \
        </dev/null >"$WORK/serve.log" 2>&1) &
    SERVE_PID=$!
    at_exit "kill $SERVE_PID 2>/dev/null"
}

# A running kt84v-serve.exe: both modules up, each with its own temperatures (the one on COM5
# has CH1's offset of -0.1 written above).
serve_metrics() {
    start_serve "$SERVE_INI"
    local i series
    for i in $(seq 60); do
        curl -fsS -m 2 "$METRICS" >"$WORK/metrics.txt" 2>/dev/null &&
            [ "$(grep -c '^kt84v_up{.*} 1$' "$WORK/metrics.txt")" -eq 2 ] && break
        sleep 0.5
    done
    grep -E '^kt84v_(temperature_celsius|up|line_up|serve_info)[{ ]' "$WORK/metrics.txt"
    for series in 'kt84v_temperature_celsius\{line="com5",.*channel="ch1"\} 25\.2' \
        'kt84v_temperature_celsius\{line="com5",.*channel="ch2"\} -20\.0' \
        'kt84v_temperature_celsius\{line="hall",.*module="boiler return".*channel="ch1"\} 25\.3' \
        'kt84v_temperature_celsius\{line="hall",.*channel="ch2"\} -20\.0' \
        'kt84v_up\{line="com5",station="1"\} 1' 'kt84v_up\{line="hall",station="1"\} 1' \
        'kt84v_serve_info\{name="wine-check",.*\} 1'; do
        grep -Eq "^$series\$" "$WORK/metrics.txt" || {
            echo "no line matching: $series"
            tr -d '\r' <"$WORK/serve.log"
            return 1
        }
    done
}
step "a running kt84v-serve.exe: $METRICS" serve_metrics

# Wine hands a SIGINT to the program as the console's Ctrl+C: it stops as it would on Windows.
serve_stops_on_ctrl_c() {
    local started=${EPOCHREALTIME/./} status=0 i
    kill -INT "$SERVE_PID"
    for i in $(seq 50); do
        kill -0 "$SERVE_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$SERVE_PID" 2>/dev/null && { echo "still running 5 s after Ctrl+C"; return 1; }
    wait "$SERVE_PID" || status=$?
    echo "ended $(((${EPOCHREALTIME/./} - started) / 1000)) ms after Ctrl+C, exit $status"
    tr -d '\r' <"$WORK/serve.log" | tail -n 3
    [ "$status" -eq 0 ] && tr -d '\r' <"$WORK/serve.log" | grep -q 'every port closed$'
}
step "kt84v-serve.exe ends on Ctrl+C, its ports closed" serve_stops_on_ctrl_c
stop_ser2net

echo "kt84v-serve.exe on COM5, publishing to mosquitto (Linux) on 127.0.0.1:"
read -r BROKER_PORT METRICS_PORT < <(free_ports 2)
METRICS=http://127.0.0.1:$METRICS_PORT/metrics
ROOT=kt84v/wine-check/com5/1
SPOOL=$WORK/spool.db
# Sessions and retained messages outlive a restart of the broker, in the Wine check's folder.
cat >"$WORK/mosquitto.conf" <<EOF_CONF
listener $BROKER_PORT 127.0.0.1
allow_anonymous true
persistence true
persistence_location $WORK/
user $(id -un)
EOF_CONF
start_broker() {
    mosquitto -c "$WORK/mosquitto.conf" >>"$WORK/mosquitto.log" 2>&1 &
    BROKER_PID=$!
    at_exit "kill $BROKER_PID 2>/dev/null"
    local i
    for i in $(seq 50); do
        port_accepts "$BROKER_PORT" && return 0
        sleep 0.1
    done
    cat "$WORK/mosquitto.log"
    echo "mosquitto does not take connections on $BROKER_PORT"
    return 1
}
stop_broker() {
    kill "$BROKER_PID" && wait "$BROKER_PID" 2>/dev/null || true
}
mosquitto_options=(-h 127.0.0.1 -p "$BROKER_PORT")
# retained TOPIC: the message the broker keeps on TOPIC.
retained() {
    mosquitto_sub "${mosquitto_options[@]}" -t "$1" --retained-only -C 1 -W 5
}
# metric SERIES PATTERN: waits (30 s at most) until /metrics has SERIES with a value matching
# PATTERN.
metric() {
    local i
    for i in $(seq 60); do
        curl -fsS -m 2 "$METRICS" 2>/dev/null | grep -E "^$1 $2\$" && return 0
        sleep 0.5
    done
    echo "no $1 matching $2 in $METRICS"
    tr -d '\r' <"$WORK/serve.log"
    return 1
}
# The poller above on COM5 alone, with its metrics on a port of its own.
{
    sed -e '/^\[line hall\]/,$d' -e "s/^metrics=.*/metrics=127.0.0.1:$METRICS_PORT/" "$WORK/serve.ini"
    cat <<EOF_INI
[mqtt]
broker=mqtt://127.0.0.1:$BROKER_PORT
spool=$(winepath -w "$SPOOL")
EOF_INI
} >"$WORK/mqtt.ini"
sed "s|^broker=.*|broker=mqtts://127.0.0.1:$BROKER_PORT|" "$WORK/mqtt.ini" >"$WORK/mqtts.ini"
step "--check, an mqtts:// broker (exit 1: no TLS in this build)" expect 1 \
    "^kt84v-serve: .*mqtts\.ini:11: broker: this build of kt84v-serve has no TLS: mqtt:// only\$" \
    serve --config "$(winepath -w "$WORK/mqtts.ini")" --check

# A subscriber of the station's state, in a session that the broker keeps while it is away.
subscribe_state() {
    start_broker || return 1
    mosquitto_sub "${mosquitto_options[@]}" -i windows-check -c -q 1 -v -t "$ROOT/state" \
        -t windows-check/probe >"$WORK/state.txt" 2>&1 &
    SUB_PID=$!
    at_exit "kill $SUB_PID 2>/dev/null"
    probe
}
# probe: a message of its own through the broker to the subscriber, queued behind what is on its
# way to it; back once the subscriber is there and has all that came before. Sent again each
# second, for the subscriber's first subscription.
PROBES=0
probe() {
    local i
    PROBES=$((PROBES + 1))
    for i in $(seq 100); do
        ((i % 10 == 1)) && mosquitto_pub "${mosquitto_options[@]}" -q 1 -t windows-check/probe \
            -m "$PROBES"
        grep -qx "windows-check/probe $PROBES" "$WORK/state.txt" && return 0
        sleep 0.1
    done
    echo "probe $PROBES did not come back to mosquitto_sub"
    return 1
}
step "mosquitto on 127.0.0.1:$BROKER_PORT, a subscriber of $ROOT/state" subscribe_state

# state_seqs: the seq of each state message so far, one a line.
state_seqs() {
    sed -n "s|^$ROOT/state {.*\"seq\":\([0-9]*\),.*|\1|p" "$WORK/state.txt"
}
# The module on COM5 has CH1's offset of -0.1 written above; its own temperature is the
# simulator's.
STATE_JSON='\{"time":"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z","seq":[0-9]+,"id":23100,"ch1":25\.2,"ch2":-20\.0,"module_temp":-?[0-9]+\.[0-9]'
serve_publishes() {
    start_serve "$(winepath -w "$WORK/mqtt.ini")"
    metric kt84v_mqtt_connected 1 || return 1
    local i
    for i in $(seq 60); do
        [ "$(state_seqs | wc -l)" -ge 3 ] && break
        sleep 0.5
    done
    grep "^$ROOT/state " "$WORK/state.txt" | head -n 3
    [ "$(state_seqs | head -n 3 | tr '\n' ' ')" = "1 2 3 " ] ||
        { echo "not seq 1, 2 and 3 first"; tr -d '\r' <"$WORK/serve.log"; return 1; }
    grep -Evx "$ROOT/state $STATE_JSON\}" <(grep "^$ROOT/state " "$WORK/state.txt") &&
        { echo "a state message unlike: $STATE_JSON}"; return 1; }
    echo "retained on $ROOT/live: $(retained "$ROOT/live")"
    [ "$(retained kt84v/wine-check/status)" = online ] || { echo "status is not online"; return 1; }
    [ "$(retained "$ROOT/availability")" = online ] || { echo "availability is not online"; return 1; }
    echo "retained: status online, availability online"
    [ "$(head -c 15 "$SPOOL")" = "SQLite format 3" ] || { echo "no spool at $SPOOL"; return 1; }
    echo "spool: $SPOOL"
}
step "kt84v-serve.exe publishes state, seq 1 on; status online" serve_publishes

# The broker away for a while: the samples wait in the spool, and follow when it is back, none
# missing, those taken meanwhile marked replayed.
broker_away() {
    stop_broker
    metric kt84v_mqtt_connected 0 && metric kt84v_spool_samples '([3-9]|[1-9][0-9]+)' || return 1
    start_broker && metric kt84v_mqtt_connected 1 && metric kt84v_spool_samples 0 || return 1
    probe || return 1
    local seqs missing
    seqs=$(state_seqs | sort -n | uniq)
    missing=$(comm -13 <(echo "$seqs") <(seq "$(echo "$seqs" | tail -n 1)"))
    echo "state seq 1 to $(echo "$seqs" | tail -n 1), $(grep -c '"replayed":true}$' "$WORK/state.txt") replayed"
    [ -z "$missing" ] || { echo "missing seq: $missing"; return 1; }
    grep -Eq "^$ROOT/state $STATE_JSON,\"replayed\":true\}\$" "$WORK/state.txt" ||
        { echo "no replayed state"; return 1; }
    tr -d '\r' <"$WORK/serve.log" | grep -E 'mqtt: '
}
step "the broker away: the samples spooled, then replayed" broker_away
step "kt84v-serve.exe ends on Ctrl+C, its ports closed" serve_stops_on_ctrl_c
# A clean stop says offline itself; the spool keeps nothing the broker has.
stopped_offline() {
    [ "$(retained kt84v/wine-check/status)" = offline ] || { echo "status is not offline"; return 1; }
    echo "retained: status offline"
    (cd / && python3 -c '
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
print("spool: %d sample(s); station com5/1 announced as %s" % (
    db.execute("SELECT COUNT(*) FROM samples").fetchone()[0],
    db.execute("SELECT announced_id FROM stations WHERE line = ? AND station = 1",
               ("com5",)).fetchone()[0]))' "$SPOOL") | tee "$WORK/spool.txt"
    grep -qx 'spool: 0 sample(s); station com5/1 announced as 23100' "$WORK/spool.txt"
}
step "status offline retained, the spool empty" stopped_offline
kill "$SUB_PID" 2>/dev/null
stop_broker

# The module ends while the monitor reads it.
lost_mid_read() {
    (sleep 3 && kill "$MODULE_PID") &
    expect 2 'went away|no device|cannot' ctl --port COM5 monitor ch1 --interval 0.2 --count 100
}
step "the module gone mid-read (exit 2)" lost_mid_read

echo "The installer:"
INSTALLER=$(ls "$WINDOWS"/kt84v-tool-*-win64.exe)
PROGRAMS=$(winepath -u 'C:\Program Files')
INSTALLED=$PROGRAMS/kt84v-tool
MENUS=$(winepath -u 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')
UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\kt84v-tool'
silent_install() {
    wine "$INSTALLER" /S
    [ -f "$INSTALLED/bin/kt84v-tool.exe" ] && [ -f "$INSTALLED/bin/kt84v-ctl.exe" ] &&
        [ -f "$INSTALLED/bin/kt84v-serve.exe" ] && [ -f "$INSTALLED/Uninstall.exe" ] ||
        { echo "no programs in $INSTALLED"; return 1; }
    ls "$MENUS"/kt84v-tool*/*.lnk || { echo "no Start-menu entry in $MENUS"; return 1; }
    wine reg query "$UNINSTALL_KEY" /v DisplayName || { echo "no entry in Apps & features"; return 1; }
}
step "silent install (/S)" silent_install

# The installed tool, driven as a person would: the port and rate picked in their lists, "打开",
# then CH1's "读取"; CH1's field copied to the clipboard and compared. Positions are the
# controls' own in app/frmmain.ui.
start_sim "$WORK/sim2.out"
map_com 5 "$(head -n 1 "$WORK/sim2.out")"
click() { xdotool mousemove --window "$TOOL_WINDOW" "$1" "$2" click "${3:-1}"; sleep 0.5; }
pick() {
    click "$1" "$2"
    xdotool type --delay 50 "$3"
    xdotool key Return
    sleep 0.5
}
read_ch1_in_the_window() {
    wine "$INSTALLED/bin/kt84v-tool.exe" &
    TOOL_PID=$!
    at_exit "kill $TOOL_PID 2>/dev/null"
    TOOL_WINDOW=$(find_window '"KT84-V')
    sleep 6  # past the splash
    TOOL_WINDOW=$(find_window '"KT84-V')
    pick 56 82 COM5
    pick 136 83 9600
    click 131 106  # 打开
    sleep 1
    click 181 177  # CH1 读取
    sleep 2
    import -window root "$WINDOWS/windows-check.png"
    click 81 177  # CH1's field, all of it copied
    xdotool key ctrl+a ctrl+c
    sleep 0.5
    local shown
    shown=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r')
    echo "CH1 shows: $shown (screenshot: $WINDOWS/windows-check.png)"
    wine taskkill /im kt84v-tool.exe >/dev/null 2>&1 || kill "$TOOL_PID"
    wait "$TOOL_PID" 2>/dev/null || true
    [ "$shown" = "25.3" ]
}
step "installed kt84v-tool.exe reads CH1" read_ch1_in_the_window

silent_uninstall() {
    wine "$INSTALLED/Uninstall.exe" /S
    local i
    # The uninstaller runs on from a copy of itself.
    for i in $(seq 60); do
        [ -e "$INSTALLED" ] || compgen -G "$MENUS/kt84v-tool*" >/dev/null || break
        sleep 1
    done
    local left=0
    [ -e "$INSTALLED" ] && { echo "left: $INSTALLED"; find "$INSTALLED"; left=1; }
    compgen -G "$MENUS/kt84v-tool*" && { echo "left: a Start-menu folder"; left=1; }
    wine reg query "$UNINSTALL_KEY" >/dev/null 2>&1 && { echo "left: $UNINSTALL_KEY"; left=1; }
    wine reg query 'HKLM\Software\Corvena\kt84v-tool' >/dev/null 2>&1 &&
        { echo "left: HKLM\\Software\\Corvena\\kt84v-tool"; left=1; }
    return $left
}
step "silent uninstall leaves nothing" silent_uninstall

echo "Sizes:"
for file in "$WINDOWS"/kt84v-tool.exe "$WINDOWS"/kt84v-ctl.exe "$WINDOWS"/kt84v-serve.exe "$INSTALLER" \
    "$WINDOWS"/kt84v-tool-*-win64.zip; do
    printf '  %-34s %6.1f MiB\n' "$(basename "$file")" "$(stat -c %s "$file" | awk '{print $1 / 1048576}')"
done
if [ "$FAILED" -ne 0 ]; then
    echo "windows-check: some steps failed."
    exit 1
fi
echo "windows-check: every step passed."
