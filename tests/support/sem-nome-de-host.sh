#!/usr/bin/env bash
# Checks that the MariaDB fixture works on a machine whose host name does not
# resolve: runs it in private UTS and mount namespaces with an unknown host name
# and an empty /etc/hosts (bind-mounted there only; the real file is untouched),
# then logs in over 127.0.0.1 with the password it wrote.
#   sem-nome-de-host.sh DIR
# Exits 77 (skipped) when the namespaces can't be made here (they need
# CAP_SYS_ADMIN); on Linux CI (CI=true), which must have that right, it fails.
set -euo pipefail
DIR="${1:?uso: $0 DIR}"
FIXTURE="$(cd "$(dirname "$0")" && pwd)/mariadb-fixture.sh"

rm -rf "$DIR"
mkdir -p "$DIR"
: >"$DIR/hosts-vazio"
# unshare makes the new namespace's mounts private by changing the propagation of
# "/", which fails in a chroot, where "/" is no mount point. When no mount in sight
# is shared, the mounts are left as they are; the bind below is undone on exit.
PROPAGACAO=()
if ! unshare --uts --mount true 2>/dev/null && ! grep -q ' shared:' /proc/self/mountinfo &&
    unshare --uts --mount --propagation unchanged true 2>/dev/null; then
    PROPAGACAO=(--propagation unchanged)
fi
if ! motivo="$(unshare --uts --mount "${PROPAGACAO[@]}" true 2>&1)"; then
    falta="unshare --uts --mount refused (needs CAP_SYS_ADMIN): $motivo"
    if [ "${CI:-}" = true ]; then
        echo "$falta; CI=true requires it" >&2
        exit 1
    fi
    echo "$falta; skipped"
    exit 77
fi

unshare --uts --mount "${PROPAGACAO[@]}" bash -euo pipefail -s "$DIR" "$FIXTURE" <<'INTERNO'
DIR="$1"
FIXTURE="$2"
hostname nortavo-host-sem-nome.invalid
mount --bind "$DIR/hosts-vazio" /etc/hosts
trap 'umount /etc/hosts' EXIT
if getent hosts "$(hostname)" >/dev/null || getent hosts localhost >/dev/null; then
    echo "o nome do host ainda resolve; o teste nao mostraria nada" >&2
    exit 1
fi
trap 'bash "$FIXTURE" parar "$DIR/db"; umount /etc/hosts' EXIT
bash "$FIXTURE" iniciar "$DIR/db"
porta="$(sed -n 's/^PORT=//p' "$DIR/db/conexao.env")"
senha="$(sed -n 's/^PASSWORD=//p' "$DIR/db/conexao.env")"
printf '[client]\nuser=root\npassword="%s"\nhost=127.0.0.1\nport=%s\n' "$senha" "$porta" >"$DIR/cliente.cnf"
resposta="$(mariadb --defaults-file="$DIR/cliente.cnf" --batch --skip-column-names -e 'SELECT 1+1')"
[ "$resposta" = 2 ] || { echo "resposta inesperada do servidor: $resposta" >&2; exit 1; }
echo "MariaDB iniciado e acessivel sem nome de host resolvivel"
INTERNO
rm -rf "$DIR"
