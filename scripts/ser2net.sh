# Shared by the scripts that put a real device server between the programs and the simulated
# module: ser2net on 127.0.0.1, serving a device raw and with RFC 2217. Sourced after
# scripts/common.sh.

# start_ser2net DEVICE DIR: ser2net on DEVICE (9600 8N1 until an RFC 2217 client sets another
# line), its configuration and output in DIR, on two free ports: RAW_PORT and RFC2217_PORT. It
# returns once both take connections. ser2net opens the device only while a client is connected.
SER2NET_PID=
stop_ser2net() {
    [ -n "$SER2NET_PID" ] || return 0
    # It may let SIGTERM pass.
    kill -KILL "$SER2NET_PID" 2>/dev/null || true
    wait "$SER2NET_PID" 2>/dev/null || true
    SER2NET_PID=
}
at_exit stop_ser2net
start_ser2net() {
    local device=$1 dir=$2 i
    read -r RAW_PORT RFC2217_PORT < <(free_ports 2)
    cat >"$dir/ser2net.yaml" <<EOF_YAML
connection: &raw
  accepter: tcp,127.0.0.1,$RAW_PORT
  connector: serialdev,$device,9600n81,local
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$RFC2217_PORT
  connector: serialdev,$device,9600n81,local
EOF_YAML
    /usr/sbin/ser2net -n -d -u -c "$dir/ser2net.yaml" >"$dir/ser2net.out" 2>&1 &
    SER2NET_PID=$!
    for i in $(seq 100); do
        if port_accepts "$RAW_PORT" && port_accepts "$RFC2217_PORT"; then
            # It reports a port that another program holds and goes on without it.
            grep -q "Address already in use" "$dir/ser2net.out" || return 0
            break
        fi
        kill -0 "$SER2NET_PID" 2>/dev/null || break
        sleep 0.1
    done
    cat "$dir/ser2net.out" >&2
    echo "ser2net did not take connections on ports $RAW_PORT and $RFC2217_PORT." >&2
    exit 1
}
port_accepts() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
