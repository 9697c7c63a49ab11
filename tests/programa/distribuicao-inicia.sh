#!/usr/bin/env bash
# distribuicao-inicia.sh DIST VERSION [--terminal]
# Starts the installed folder's program under Wine as a user would: nothing on WINEPATH, Qt's
# default platform (the folder's windows plugin, on Wine's desktop), an empty working folder,
# its output redirected to a file, or with --terminal on a terminal of its own (a
# pseudo-terminal, where Wine gives it a console to take). Passes when the start line reaches
# logs/instalador.log there and the output as well. The program then waits at the password
# dialog, so the test ends it.
set -euo pipefail
dist=$1 versao=$2 modo=${3:-}
programa="$dist/nortavo-instalador.exe"
[ -f "$programa" ] || { echo "no $programa: run cmake --install first" >&2; exit 1; }
linha="Iniciando Instalador Nortavo versao $versao"

trabalho=$(mktemp -d)
pid=
encerrar() {
    if [ -n "$pid" ]; then
        kill "$pid" 2> /dev/null || true
        wait "$pid" 2> /dev/null || true
    fi
    rm -rf "$trabalho"
}
trap encerrar EXIT
cd "$trabalho"
comando=(env -u WINEPATH -u WINEQT_QPA_PLATFORM -u WINEQT_QPA_FONTDIR wine "$programa")
if [ "$modo" = --terminal ]; then
    # Wide, so that the console does not wrap the line.
    script -qfec "stty cols 1000; $(printf '%q ' "${comando[@]}")" saida.txt < /dev/null > /dev/null 2>&1 &
else
    "${comando[@]}" < /dev/null > saida.txt 2>&1 &
fi
pid=$!
# A time-out for a machine under load, not a measure: the line comes within seconds.
for _ in $(seq 1200); do
    grep -qF "$linha" logs/instalador.log 2> /dev/null && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
done
if ! grep -qF "$linha" logs/instalador.log 2> /dev/null; then
    kill -0 "$pid" 2> /dev/null && echo "the program runs, but wrote no start line" >&2 || echo "the program ended" >&2
    echo "--- its output:" >&2; cat saida.txt >&2
    echo "--- logs/instalador.log:" >&2; cat logs/instalador.log >&2 2> /dev/null || echo "(none)" >&2
    exit 1
fi
grep -F "$linha" logs/instalador.log
# The console log reaches the windowed program's output too.
for _ in $(seq 100); do grep -qaF "$linha" saida.txt && break; sleep 0.1; done
grep -aF "$linha" saida.txt || { echo "the start line is missing from the output:" >&2; cat -v saida.txt >&2; exit 1; }
