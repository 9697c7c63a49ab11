#!/usr/bin/env bash
# Download to disk from a loopback server: ClienteApi.downloadFile against
# curl -s -o of the same URL, in one hyperfine run, with the peak memory of
# each. Prints the throughput ratio (ours / curl).
#   BENCH_MIB   size of the file in MiB (default 1024)
#   BENCH_RUNS  hyperfine runs per command (default 5)
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/../../scripts/lib.sh"
MIB="${BENCH_MIB:-1024}"
RUNS="${BENCH_RUNS:-5}"

configure_and_build >/dev/null
BIN="$BUILD_DIR/bench/remote/bench-remote"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/bench-remote.XXXXXX")"
SERVER_PID=""
cleanup() {
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT


head -c "$((MIB * 1024 * 1024))" /dev/urandom > "$WORK/source.bin"
"$BIN" serve "$WORK/source.bin" "$WORK/port" &
SERVER_PID=$!
for _ in $(seq 100); do [ -s "$WORK/port" ] && break; sleep 0.05; done
BASE="http://127.0.0.1:$(cat "$WORK/port")"
URL="$BASE/installer/download?filePath=bench.bin"

OURS="$BIN get $BASE $WORK/ours.bin"
CURL="curl -s -o $WORK/curl.bin $URL"

hyperfine --warmup 1 --runs "$RUNS" --export-json "$WORK/h.json" -n ClienteApi "$OURS" -n curl "$CURL"

cmp "$WORK/source.bin" "$WORK/ours.bin"
cmp "$WORK/source.bin" "$WORK/curl.bin"

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
# Peak resident memory of one whole download each.
P_OURS=$(peak $OURS)
P_CURL=$(peak $CURL)

mean() { jq -r ".results[] | select(.command == \"$1\") | .mean" "$WORK/h.json"; }
T_OURS=$(mean ClienteApi)
T_CURL=$(mean curl)
awk -v mib="$MIB" -v to="$T_OURS" -v tc="$T_CURL" -v po="$P_OURS" -v pc="$P_CURL" 'BEGIN {
    printf "file            %d MiB\n", mib
    printf "ClienteApi      %.3f s  %.0f MiB/s  peak RSS %d KiB\n", to, mib / to, po
    printf "curl -s -o      %.3f s  %.0f MiB/s  peak RSS %d KiB\n", tc, mib / tc, pc
    printf "ratio           %.3f (ClienteApi throughput / curl throughput)\n", tc / to
}'
