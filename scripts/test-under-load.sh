#!/usr/bin/env bash
# Both lanes RUNS times (3 by default) beside one busy loop per core, as on a CI machine that
# others share: prints each lane's result, time and failed tests per run, the logs in
# build/under-load. Not part of .ci/run.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

RUNS=${1:-3}
LOGS="$ROOT/build/under-load"
mkdir -p "$LOGS"

# The busy loops, and the lane under way: a session of its own, ended whole with the script.
CARGA=() LANE=
parar_carga() {
    [ ${#CARGA[@]} -eq 0 ] || kill "${CARGA[@]}" 2> /dev/null || true
    CARGA=()
}
parar() {
    [ -z "$LANE" ] || kill -TERM -- "-$LANE" 2> /dev/null || true
    parar_carga
}
trap parar EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# The builds first and without load (the Windows lane's -N goes to ctest: list, run nothing),
# so that every run finds both up to date and times the suites alone.
echo "Building both lanes (logs in $LOGS)"
( install_packages && configure_and_build ) > "$LOGS/build-linux.log" 2>&1 ||
    { echo "The Linux build failed: $LOGS/build-linux.log" >&2; exit 1; }
"$ROOT/scripts/test-windows.sh" -N > "$LOGS/build-windows.log" 2>&1 ||
    { echo "The Windows build failed: $LOGS/build-windows.log" >&2; exit 1; }

falhou=0
# lane NAME LOG COMMAND...: one lane, its line of results.
lane() {
    local nome=$1 log=$2 inicio=$SECONDS resultado=pass falhas
    shift 2
    setsid "$@" > "$log" 2>&1 &
    LANE=$!
    wait "$LANE" || { resultado=FAIL; falhou=1; }
    LANE=
    falhas=$(sed -n '/The following tests FAILED:/,$ s/^[[:space:]]*[0-9]\+ - \(.*\) ([^)]*)$/\1/p' "$log" | paste -sd ' ')
    printf 'run %d/%d  %-7s  %-4s  %5d s  %s\n' "$run" "$RUNS" "$nome" "$resultado" $((SECONDS - inicio)) "$falhas"
}

for run in $(seq "$RUNS"); do
    for _ in $(seq "$(nproc)"); do
        bash -c 'while :; do :; done' &
        CARGA+=($!)
    done
    lane linux "$LOGS/run-$run-linux.log" "$ROOT/scripts/test.sh"
    lane windows "$LOGS/run-$run-windows.log" "$ROOT/scripts/test-windows.sh"
    parar_carga
done
exit $falhou
