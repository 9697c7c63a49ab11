#!/usr/bin/env bash
# Starts or stops the MariaDB server that the tests share.
#   mariadb-fixture.sh iniciar DIR   fresh data folder in DIR, 127.0.0.1 on a free
#                                    port, own socket and pid file, root password set;
#                                    writes the connection data to DIR/conexao.env
#   mariadb-fixture.sh parar DIR     stops the server and removes DIR
# Works as root on a fresh machine (no server running, no systemd), also when
# the machine's host name does not resolve.
# NORTAVO_MARIADB_PORTA names a port to try first; NORTAVO_MARIADB_SENHA sets
# the root password (default: a random one).
set -euo pipefail

acao="${1:?uso: $0 iniciar|parar DIR}"
DIR="${2:?uso: $0 iniciar|parar DIR}"
CONEXAO="$DIR/conexao.env"

procurar() {
    local nome
    for nome in "$@"; do
        command -v "$nome" 2>/dev/null && return 0
        [ -x "/usr/sbin/$nome" ] && { echo "/usr/sbin/$nome"; return 0; }
    done
    echo "nenhum de: $*" >&2
    return 1
}

ler_valor() { [ -f "$CONEXAO" ] || return 0; sed -n "s/^$1=//p" "$CONEXAO" | head -n1; }

parar() {
    local pid_file pid socket_dir
    pid_file="$(ler_valor PID_FILE)"
    [ -n "$pid_file" ] || pid_file="$DIR/mariadbd.pid"
    socket_dir="$(ler_valor SOCKET_DIR)"
    if [ -f "$pid_file" ]; then
        pid="$(cat "$pid_file")"
        if kill -0 "$pid" 2>/dev/null; then
            kill -TERM "$pid"
            for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
        fi
    fi
    [ -n "$socket_dir" ] && [ "$socket_dir" != "$DIR" ] && rm -rf "$socket_dir"
    rm -rf "$DIR"
}

porta_ocupada() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

iniciar() {
    parar  # a server left behind by an interrupted run
    local mariadbd install_db cliente admin usuario_os senha socket_dir socket porta pid
    mariadbd="$(procurar mariadbd mysqld)"
    install_db="$(procurar mariadb-install-db mysql_install_db)"
    cliente="$(procurar mariadb mysql)"
    admin="$(procurar mariadb-admin mysqladmin)"
    usuario_os="$(id -un)"

    # A temporary folder of its own: the bootstrap's temporary tables are not
    # at the mercy of whatever else runs in /tmp.
    mkdir -p "$DIR/data" "$DIR/tmp"
    socket_dir="$DIR"
    # A Unix socket path must stay short (108 bytes).
    if [ ${#DIR} -gt 80 ]; then socket_dir="$(mktemp -d /tmp/nortavo-mariadb.XXXXXX)"; fi
    socket="$socket_dir/mariadbd.sock"

    # --force: no lookup of the host name, which a minimal machine may not resolve
    # (the server runs with --skip-name-resolve and is reached by IP or socket).
    "$install_db" --no-defaults --force --user="$usuario_os" --datadir="$DIR/data" --skip-test-db \
        --tmpdir="$DIR/tmp" \
        >"$DIR/install-db.log" 2>&1 || { cat "$DIR/install-db.log" >&2; exit 1; }

    # The port is chosen as the server starts: one taken meanwhile makes it fail
    # to bind, and the next try takes another.
    local tentativa
    for tentativa in $(seq 20); do
        porta=$((20000 + RANDOM % 40000))
        [ "$tentativa" = 1 ] && [ -n "${NORTAVO_MARIADB_PORTA:-}" ] && porta="$NORTAVO_MARIADB_PORTA"
        porta_ocupada "$porta" && continue
        rm -f "$DIR/mariadbd.pid"
        : >"$DIR/mariadbd.err"
        setsid "$mariadbd" --no-defaults --user="$usuario_os" --datadir="$DIR/data" --tmpdir="$DIR/tmp" \
            --bind-address=127.0.0.1 --port="$porta" --socket="$socket" \
            --pid-file="$DIR/mariadbd.pid" --log-error="$DIR/mariadbd.err" --skip-name-resolve \
            </dev/null >>"$DIR/mariadbd.out" 2>&1 &
        pid=$!
        for _ in $(seq 300); do
            kill -0 "$pid" 2>/dev/null || break
            "$admin" --no-defaults -S "$socket" -u "$usuario_os" ping >/dev/null 2>&1 && break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then break; fi
        grep -q "already in use" "$DIR/mariadbd.err" 2>/dev/null && continue
        echo "mariadbd nao iniciou:" >&2
        cat "$DIR/mariadbd.err" >&2 || true
        exit 1
    done
    kill -0 "$pid" 2>/dev/null || { echo "nenhuma porta livre para o mariadbd" >&2; exit 1; }

    senha="${NORTAVO_MARIADB_SENHA:-Nt$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')}"
    # The password goes on standard input, never on a command line, quoted for SQL.
    local q="${senha//\\/\\\\}"
    q="${q//\'/\'\'}"
    "$cliente" --no-defaults -S "$socket" -u "$usuario_os" <<SQL
ALTER USER 'root'@'localhost' IDENTIFIED VIA mysql_native_password USING PASSWORD('$q');
CREATE USER 'root'@'127.0.0.1' IDENTIFIED VIA mysql_native_password USING PASSWORD('$q');
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL

    umask 077
    cat >"$CONEXAO.tmp" <<ENV
HOST=127.0.0.1
PORT=$porta
USER=root
PASSWORD=$senha
SOCKET=$socket
SOCKET_DIR=$socket_dir
PID_FILE=$DIR/mariadbd.pid
ENV
    mv "$CONEXAO.tmp" "$CONEXAO"
    echo "MariaDB pronto em 127.0.0.1:$porta (pid $pid, dados em $DIR/data)"
}

case "$acao" in
    iniciar) iniciar ;;
    parar) parar ;;
    *) echo "acao desconhecida: $acao" >&2; exit 2 ;;
esac
