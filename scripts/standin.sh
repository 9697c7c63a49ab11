#!/usr/bin/env bash
# Generates the sample artifacts and starts the stand-in server in the
# background on 127.0.0.1. Run it or source it:
#   scripts/standin.sh [--dir PASTA] [--port N] [--stop] [-- OPCOES DO SERVIDOR]
# It prints STANDIN_URL, STANDIN_PORT, STANDIN_PID and STANDIN_DIR as shell
# assignments (eval "$(scripts/standin.sh)" works); sourced, it also sets them.
# The token the server demands is NORTAVO_STANDIN_TOKEN, else the build's
# NORTAVO_INSTALLER_TOKEN. --stop ends the server that an earlier run started.

_standin_main() {
    local here; here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
    # shellcheck source=lib.sh
    source "$here/lib.sh"
    local dir="$BUILD_DIR/standin" port="${NORTAVO_STANDIN_PORT:-0}" stop=0
    local extra=()
    while [ $# -gt 0 ]; do
        case "$1" in
            --dir) dir="$2"; shift 2 ;;
            --port) port="$2"; shift 2 ;;
            --stop) stop=1; shift ;;
            --) shift; extra=("$@"); break ;;
            *) echo "standin.sh: opcao desconhecida: $1" >&2; return 2 ;;
        esac
    done
    mkdir -p "$dir"
    dir="$(cd "$dir" && pwd)"

    # Only the server this script started, by the id it recorded.
    if [ -f "$dir/standin.pid" ]; then
        local old; old="$(cat "$dir/standin.pid")"
        if kill -0 "$old" 2>/dev/null && grep -q nortavo-standin "/proc/$old/cmdline" 2>/dev/null; then
            kill "$old"
        fi
        rm -f "$dir/standin.pid"
    fi
    [ "$stop" -eq 1 ] && return 0

    local server="$BUILD_DIR/tools/nortavo-standin"
    if [ ! -x "$server" ]; then
        [ -f "$BUILD_DIR/CMakeCache.txt" ] || cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
        cmake --build "$BUILD_DIR" --target nortavo-standin >&2 || return 1
    fi

    local token="${NORTAVO_STANDIN_TOKEN:-}"
    if [ -z "$token" ] && [ -f "$BUILD_DIR/CMakeCache.txt" ]; then
        token="$(sed -n 's/^NORTAVO_INSTALLER_TOKEN:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")"
    fi
    local tokenArgs=()
    [ -n "$token" ] && tokenArgs=(--token "$token")

    "$ROOT/tools/standin/gerar-artefatos.sh" "$dir/artefatos" >&2 || return 1
    : > "$dir/standin.out"
    nohup "$server" --root "$dir/artefatos" --port "$port" "${tokenArgs[@]}" "${extra[@]}" \
        > "$dir/standin.out" 2> "$dir/standin.log" < /dev/null &
    local pid=$!
    echo "$pid" > "$dir/standin.pid"

    local p="" i
    for i in $(seq 100); do
        p="$(head -n1 "$dir/standin.out" 2>/dev/null)"
        [[ "$p" =~ ^[0-9]+$ ]] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    if ! [[ "$p" =~ ^[0-9]+$ ]]; then
        echo "standin.sh: o servidor nao iniciou; veja $dir/standin.log" >&2
        cat "$dir/standin.log" >&2
        return 1
    fi
    STANDIN_PORT="$p"
    STANDIN_URL="http://127.0.0.1:$p"
    STANDIN_PID="$pid"
    STANDIN_DIR="$dir"
    echo "Stand-in em $STANDIN_URL (releases: $STANDIN_URL/api/v1; log: $dir/standin.log)" >&2
    printf 'STANDIN_URL=%s\nSTANDIN_PORT=%s\nSTANDIN_PID=%s\nSTANDIN_DIR=%s\n' \
        "$STANDIN_URL" "$STANDIN_PORT" "$STANDIN_PID" "$STANDIN_DIR"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    _standin_main "$@"
else
    _standin_main "$@"
fi
