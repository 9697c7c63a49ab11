#!/usr/bin/env bash
# Download to disk from a loopback server: ClienteApi.downloadFile against
# curl -s -o of the same URL, in one hyperfine run, with the peak memory of
# each. Both are served by nginx (a server that is not the limit) on a free
# loopback port, with its own configuration and temporary folders under the
# work folder. Prints the throughput ratio (ours / curl).
#   BENCH_MIB   size of the file in MiB (default 1024)
#   BENCH_RUNS  hyperfine runs per command (default 5)
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/../../scripts/lib.sh"
MIB="${BENCH_MIB:-1024}"
RUNS="${BENCH_RUNS:-5}"
NGINX="$(command -v nginx || echo /usr/sbin/nginx)"
[ -x "$NGINX" ] || { echo "nginx is missing (Debian package nginx-light)" >&2; exit 1; }

configure_and_build >/dev/null
BIN="$BUILD_DIR/bench/remote/bench-remote"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/bench-remote.XXXXXX")"
NG="$WORK/nginx"
cleanup() {
    [ -s "$NG/nginx.pid" ] && kill "$(cat "$NG/nginx.pid")" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# The client asks for /installer/download?filePath=...: nginx serves that path
# as a static file whatever the query says.
chmod 755 "$WORK"  # nginx's worker runs as nobody when started as root
mkdir -p "$WORK/www/installer" "$NG"
head -c "$((MIB * 1024 * 1024))" /dev/urandom > "$WORK/www/installer/download"
chmod 644 "$WORK/www/installer/download"

porta_livre() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

iniciar_nginx() {
    local porta="$1" usuario=""
    [ "$(id -u)" -eq 0 ] && usuario="user nobody nogroup;"
    cat > "$NG/nginx.conf" <<CONF
$usuario
worker_processes 1;
pid $NG/nginx.pid;
error_log $NG/error.log;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $NG/client_body;
    proxy_temp_path $NG/proxy;
    fastcgi_temp_path $NG/fastcgi;
    uwsgi_temp_path $NG/uwsgi;
    scgi_temp_path $NG/scgi;
    sendfile on;
    tcp_nopush on;
    server {
        listen 127.0.0.1:$porta;
        root $WORK/www;
        default_type application/octet-stream;
    }
}
CONF
    "$NGINX" -p "$NG" -c "$NG/nginx.conf" -e "$NG/error.log" 2>>"$NG/start.log"
}

# A port found free can be taken before nginx binds it: try a few.
PORT=""
for _ in 1 2 3 4 5; do
    p="$(porta_livre)"
    if iniciar_nginx "$p"; then PORT="$p"; break; fi
done
[ -n "$PORT" ] || { cat "$NG/start.log" >&2; exit 1; }
for _ in $(seq 100); do curl -s -o /dev/null -r 0-0 "http://127.0.0.1:$PORT/installer/download" && break; sleep 0.05; done

BASE="http://127.0.0.1:$PORT"
URL="$BASE/installer/download?filePath=bench.bin"

OURS="$BIN get $BASE $WORK/ours.bin"
CURL="curl -s -o $WORK/curl.bin $URL"

hyperfine --warmup 1 --runs "$RUNS" --export-json "$WORK/h.json" -n ClienteApi "$OURS" -n curl "$CURL"

cmp "$WORK/www/installer/download" "$WORK/ours.bin"
cmp "$WORK/www/installer/download" "$WORK/curl.bin"

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
# Peak resident memory of one whole download each (a single process each).
P_OURS=$(peak $OURS)
P_CURL=$(peak $CURL)

mean() { jq -r ".results[] | select(.command == \"$1\") | .mean" "$WORK/h.json"; }
T_OURS=$(mean ClienteApi)
T_CURL=$(mean curl)
awk -v mib="$MIB" -v to="$T_OURS" -v tc="$T_CURL" -v po="$P_OURS" -v pc="$P_CURL" 'BEGIN {
    printf "file            %d MiB (served by nginx)\n", mib
    printf "ClienteApi      %.3f s  %.0f MiB/s  peak RSS %d KiB\n", to, mib / to, po
    printf "curl -s -o      %.3f s  %.0f MiB/s  peak RSS %d KiB\n", tc, mib / tc, pc
    printf "ratio           %.3f (ClienteApi throughput / curl throughput)\n", tc / to
}'
