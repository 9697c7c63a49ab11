#!/usr/bin/env bash
# Times MySqlImporter::importar against a plain shell loop that pipes the same
# framed files into the same client, on one MariaDB server started for the
# run, and prints the ratio of the times and both peaks of memory.
#   bench/mysql/run.sh [MEGABYTES [ARQUIVOS [REPETICOES]]]   (200 10 4; at least 4 rounds)
# One untimed round of each side comes first, so no timed round is a cold one.
# The peak is /usr/bin/time's maximum resident set size: that of the largest
# single process of the run (the importer or one client, the shell or one
# client), not the sum over the process tree.
# Builds the benchmark program in the project's build folder when it is missing.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
MB="${1:-200}"
ARQUIVOS="${2:-10}"
REPETICOES="${3:-4}"
if ((REPETICOES < 4)); then
    echo "REPETICOES=$REPETICOES: taking 4 rounds, fewer are dominated by chance" >&2
    REPETICOES=4
fi

PROGRAMA="$BUILD_DIR/bench/mysql/bench-importar"
if [ ! -x "$PROGRAMA" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD_DIR" --target bench-importar >/dev/null
fi

TRABALHO="$(mktemp -d "${TMPDIR:-/tmp}/nortavo-bench-mysql.XXXXXX")"
SERVIDOR="$TRABALHO/mariadb"
FIXTURE="$ROOT/tests/support/mariadb-fixture.sh"
encerrar() {
    bash "$FIXTURE" parar "$SERVIDOR" >/dev/null 2>&1 || true
    rm -rf "$TRABALHO"
}
trap encerrar EXIT
CLIENTE="$(command -v mysql)"
CONEXAO="$SERVIDOR/conexao.env"
OPCOES="$TRABALHO/cliente.cnf"
valor() { sed -n "s/^$1=//p" "$CONEXAO"; }

# Every measurement gets a fresh server: one that fills up slows down, and
# that would weigh on whichever side runs later.
novo_servidor() {
    bash "$FIXTURE" iniciar "$SERVIDOR" >/dev/null
    HOST="$(valor HOST)"; PORTA="$(valor PORT)"; USUARIO="$(valor USER)"
    (umask 077; printf '[client]\npassword="%s"\n' "$(valor PASSWORD)" >"$OPCOES")
    export HOST PORTA USUARIO
}

mkdir -p "$TRABALHO/grande" "$TRABALHO/pequeno"
"$PROGRAMA" gerar "$TRABALHO/grande" "$MB" "$ARQUIVOS"
"$PROGRAMA" gerar "$TRABALHO/pequeno" $((MB / 10 > 0 ? MB / 10 : 1)) "$ARQUIVOS"
MB_GRANDE="$(du -sm "$TRABALHO/grande" | cut -f1)"
MB_PEQUENO="$(du -sm "$TRABALHO/pequeno" | cut -f1)"
echo "dump: $MB_GRANDE MB em $ARQUIVOS arquivos; menor: $MB_PEQUENO MB"

# The same work the installer does, by hand: create the database, each file
# framed and piped into one client run, the final count.
laco() {
    local pasta="$1" banco="$2" f
    "$CLIENTE" --defaults-extra-file="$OPCOES" -h "$HOST" -P "$PORTA" -u "$USUARIO" \
        -e "CREATE DATABASE IF NOT EXISTS \`$banco\` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;"
    for f in "$pasta"/*.sql; do
        { printf 'SET FOREIGN_KEY_CHECKS=0;\nSET SESSION innodb_strict_mode=OFF;\n'; cat "$f"
          printf 'SET FOREIGN_KEY_CHECKS=1;\n'; } |
            "$CLIENTE" --defaults-extra-file="$OPCOES" -h "$HOST" -P "$PORTA" -u "$USUARIO" \
                --default-character-set=utf8mb4 "$banco"
    done
    "$CLIENTE" --defaults-extra-file="$OPCOES" -h "$HOST" -P "$PORTA" -u "$USUARIO" -e \
        "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='$banco' AND table_name='mdfe';" >/dev/null
}
export -f laco
export CLIENTE OPCOES

# medir NOME PASTA: prints "segundos pico_kb" (pico_kb: the largest single process)
medir() {
    local nome="$1" pasta="$2" saida="$TRABALHO/tempo"
    novo_servidor
    if [ "$nome" = importar ]; then
        /usr/bin/time -f "%e %M" -o "$saida" "$PROGRAMA" importar "$pasta" bench "$CONEXAO" >"$TRABALHO/saida-importar"
        grep -q "sucesso=true" "$TRABALHO/saida-importar" || { cat "$TRABALHO/saida-importar" >&2; exit 1; }
        grep '^segundos=' "$TRABALHO/saida-importar" | sed 's/ ResultadoImport.*//; s/^/    /' >&2
    else
        /usr/bin/time -f "%e %M" -o "$saida" bash -c 'laco "$0" bench' "$pasta"
    fi
    bash "$FIXTURE" parar "$SERVIDOR" >/dev/null
    cat "$saida"
}

conta() { awk "BEGIN { print $1 }"; }

for lado in laco importar; do
    read -r s kb < <(medir "$lado" "$TRABALHO/grande")
    printf '  aquecimento %-8s %7.2f s  (fora da media)\n' "$lado" "$s"
done
declare -A soma=([laco]=0 [importar]=0) pico=([laco]=0 [importar]=0)
for ((i = 1; i <= REPETICOES; i++)); do
    # Alternate the order (L I, I L, ...): neither side always runs first.
    if ((i % 2)); then ordem="laco importar"; else ordem="importar laco"; fi
    for lado in $ordem; do
        read -r s kb < <(medir "$lado" "$TRABALHO/grande")
        printf '  rodada %d %-8s %7.2f s  pico %6d kB\n' "$i" "$lado" "$s" "$kb"
        soma[$lado]=$(awk -v a="${soma[$lado]}" -v b="$s" 'BEGIN { print a + b }')
        ((kb > pico[$lado])) && pico[$lado]=$kb
    done
done
read -r _ kb_pequeno < <(medir importar "$TRABALHO/pequeno")

echo
echo "media de $REPETICOES rodadas apos o aquecimento; pico = RSS maximo do maior processo isolado (/usr/bin/time)"
printf 'laco do shell : %7.2f s (media), pico %6d kB\n' "$(conta "${soma[laco]} / $REPETICOES")" "${pico[laco]}"
printf 'importar      : %7.2f s (media), pico %6d kB\n' "$(conta "${soma[importar]} / $REPETICOES")" "${pico[importar]}"
printf 'razao de tempo importar/laco: %.3f\n' "$(conta "${soma[importar]} / ${soma[laco]}")"
printf 'pico do importar com o dump de %s MB: %d kB; com o de %s MB: %d kB\n' "$MB_GRANDE" "${pico[importar]}" \
    "$MB_PEQUENO" "$kb_pequeno"
