#!/usr/bin/env bash
# Runs the whole installer on this machine: builds it in its own folder with
# loopback settings, starts the stand-in services and a MariaDB server, opens
# the installer (under Xvfb when there is no display) and stops what it started
# when the installer ends.
#   scripts/demo.sh [ARGUMENTOS DO INSTALADOR]
# NORTAVO_DEMO_DIR names the build folder (default build/demo); the dev build
# (build/dev) is never touched.
set -euo pipefail
export NORTAVO_BUILD_DIR="${NORTAVO_DEMO_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build/demo}"
source "$(dirname "$0")/lib.sh"

install_packages
mkdir -p "$BUILD_DIR"
BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"
PORTAS="$BUILD_DIR/demo-portas.env"
DB_DIR="$BUILD_DIR/mariadb"
INSTALL_DIR="$BUILD_DIR/Nortavo"

porta_ocupada() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A free port: the one of the last run when still free (so the build settings,
# and with them the build, stay the same), else the preferred one, else any.
porta_livre() {  # anterior, preferida
    local p
    for p in "$1" "$2"; do
        if [ -n "$p" ] && ! porta_ocupada "$p"; then echo "$p"; return; fi
    done
    for _ in $(seq 50); do
        p=$((20000 + RANDOM % 40000))
        porta_ocupada "$p" || { echo "$p"; return; }
    done
    echo "demo.sh: nenhuma porta livre em 127.0.0.1" >&2
    return 1
}

anterior() { [ -f "$PORTAS" ] && sed -n "s/^$1=//p" "$PORTAS" || true; }
# The stand-in's port goes into the build settings, so it is chosen here; the
# MariaDB port only when the server starts (below).
STANDIN_PORT="$(porta_livre "$(anterior STANDIN_PORT)" "")"
printf 'STANDIN_PORT=%s\n' "$STANDIN_PORT" > "$PORTAS"

# The package digest the installer checks is the one of the generated sample.
ARTEFATOS="$BUILD_DIR/standin/artefatos"
"$ROOT/tools/standin/gerar-artefatos.sh" "$ARTEFATOS" > /dev/null
MSI_SHA="$(cut -d' ' -f1 "$ARTEFATOS/arquivos/mysql-installer-community-8.0.37.0.msi.sha256")"

URL="http://127.0.0.1:$STANDIN_PORT"
configure_and_build \
    -DNORTAVO_RELEASE_BASE_URL="$URL/api/v1" \
    -DNORTAVO_METADATA_HOST="$URL" \
    -DNORTAVO_MYSQL_PACKAGE_BASE_URL="$URL" \
    -DNORTAVO_MYSQL_PACKAGE_SHA256="$MSI_SHA"

cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD_DIR/CMakeCache.txt"; }
ACESSO="$(cache NORTAVO_INSTALL_PASSWORD)"
SENHA_DB="$(cache NORTAVO_DEFAULT_MYSQL_PASSWORD)"

STANDIN_PID=""
MARIADB_INICIADO=""
MARIADB="$ROOT/tests/support/mariadb-fixture.sh"
parar_tudo() {
    if [ -n "$STANDIN_PID" ]; then
        "$ROOT/scripts/standin.sh" --dir "$BUILD_DIR/standin" --stop || true
    fi
    [ -n "$MARIADB_INICIADO" ] && bash "$MARIADB" parar "$DB_DIR"
    echo "Demo encerrada: stand-in e MariaDB parados."
}
trap parar_tudo EXIT
trap 'exit 130' INT TERM

# --- stand-in services ------------------------------------------------------
eval "$("$ROOT/scripts/standin.sh" --dir "$BUILD_DIR/standin" --port "$STANDIN_PORT")"

# --- MariaDB, as root without systemd, fresh on every run --------------------
# The tests' fixture starts it: it picks the port as the server starts (3306
# first, which the wizard's default form reaches as it is) and works where the
# host name does not resolve. The root password is the build's default MySQL
# password, so the wizard's default form connects.
MARIADB_INICIADO=1  # also after a failed start, so the exit stops what did start
NORTAVO_MARIADB_PORTA=3306 NORTAVO_MARIADB_SENHA="$SENHA_DB" bash "$MARIADB" iniciar "$DB_DIR" ||
    { echo "demo.sh: o MariaDB nao iniciou" >&2; exit 1; }
MYSQL_PORT="$(sed -n 's/^PORT=//p' "$DB_DIR/conexao.env")"
# The sc stand-in reports the MySQL service as running when this port answers.
export NORTAVO_SC_MYSQL_PORT="$MYSQL_PORT"
# The msiexec stand-in records each package it was asked to install here.
export NORTAVO_MSIEXEC_LOG="$BUILD_DIR/msiexec-chamadas.txt"

# A fresh installation folder for every run.
rm -rf "$INSTALL_DIR"

cat <<INFO

==================== Demo do Instalador Nortavo ====================
 Senha de acesso (janela inicial) : $ACESSO
 Pasta de instalacao (etapa Pasta): $INSTALL_DIR
 Banco MySQL (MariaDB)            : 127.0.0.1, porta $MYSQL_PORT, usuario root,
                                    senha = senha padrao do build (ja no formulario)
INFO
if [ "$MYSQL_PORT" != 3306 ]; then
    echo " ATENCAO: a porta 3306 esta ocupada; digite $MYSQL_PORT no campo Porta da etapa Banco MySQL."
fi
cat <<INFO
 Servicos stand-in                : $URL (releases $URL/api/v1)
 Log do stand-in                  : $BUILD_DIR/standin/standin.log
 Log do instalador                : $BUILD_DIR/logs/instalador.log
 Configuracao gravada pelo instalador: $INSTALL_DIR/nortavo.properties
 O ERP de teste (Nortavo.exe) grava $INSTALL_DIR/nortavo-iniciado.txt
 O substituto do msiexec registra em $NORTAVO_MSIEXEC_LOG
=====================================================================

INFO
[ -x "$BUILD_DIR/src/sc" ] || echo "AVISO: o substituto do sc nao foi construido; a verificacao do MySQL vai falhar." >&2

cd "$BUILD_DIR"
instalador=(./src/nortavo-instalador "-Dnortavo.instalador.basePath=$INSTALL_DIR" "$@")
status=0
if [ -z "${DISPLAY:-}" ]; then
    echo "No display: running the installer under Xvfb (xvfb-run)."
    xvfb-run -a -s "-screen 0 1280x800x24" "${instalador[@]}" || status=$?
else
    "${instalador[@]}" || status=$?
fi
echo "O instalador terminou (status $status)."
exit "$status"
