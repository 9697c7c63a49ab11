#!/usr/bin/env bash
# Usage: smoke.sh NORTAVO_STANDIN GERAR_ARTEFATOS
set -uo pipefail
SERVER="$1"; GERAR="$2"
TMP="$(mktemp -d)"
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; rm -rf "$TMP"; }
trap cleanup EXIT

FAILS=0
fail() { echo "FALHOU: $*" >&2; FAILS=$((FAILS + 1)); }
expect() {  # description, expected, actual
    [ "$2" = "$3" ] && echo "ok: $1" || fail "$1: esperado [$2], obtido [$3]"
}

# Starts a server with the given options; sets URL to its address.
start() {
    local out="$TMP/out.$#.$RANDOM"
    "$SERVER" --root "$TMP/art" --port 0 "$@" >"$out" 2>>"$TMP/server.log" &
    PIDS+=($!)
    for _ in $(seq 100); do
        PORT="$(head -n1 "$out" 2>/dev/null)"
        [[ "$PORT" =~ ^[0-9]+$ ]] && break
        sleep 0.05
    done
    [[ "$PORT" =~ ^[0-9]+$ ]] || { echo "servidor nao informou a porta" >&2; cat "$TMP/server.log" >&2; exit 1; }
    URL="http://127.0.0.1:$PORT"
}

C=(curl -s --max-time 10)
status() { "${C[@]}" -o /dev/null -w '%{http_code}' "$@"; }

"$GERAR" "$TMP/art" >/dev/null || { echo "gerar-artefatos falhou" >&2; exit 1; }
A="$TMP/art"
# Links that lead out of the folder: never listed, never served.
ln -s /etc "$A/sistema/fora"
ln -s /etc/hostname "$A/sistema/lib/hostname.jar"
TOKEN=segredo-de-teste
TK=(-H "X-Installer-Token: $TOKEN")

# --- a well-behaved release service with a token -------------------------
start --token "$TOKEN"
API="$URL/api/v1/installer"

lib_esperada="[$(cd "$A/sistema/lib" && for f in $(find . -type f -printf '%P\n' | LC_ALL=C sort); do
    printf '{"name":"%s","size":%s},' "$f" "$(stat -c %s "$f")"; done | sed 's/,$//')]"
expect "listagem de sistema/lib" "$lib_esperada" "$("${C[@]}" "${TK[@]}" "$API/folder?directory=sistema%2Flib")"
expect "listagem de sistema (so arquivos)" \
    "[{\"name\":\"Nortavo-Plus.zip\",\"size\":$(stat -c %s "$A/sistema/Nortavo-Plus.zip")},{\"name\":\"banco-base.zip\",\"size\":$(stat -c %s "$A/sistema/banco-base.zip")}]" \
    "$("${C[@]}" "${TK[@]}" "$API/folder?directory=sistema")"

# Downloads: same bytes as on disk and the fixed modification time.
while read -r caminho url; do
    rm -f "$TMP/baixado"
    lm="$("${C[@]}" "${TK[@]}" -D - -o "$TMP/baixado" "$API$url" | tr -d '\r' | sed -n 's/^Last-Modified: //Ip')"
    cmp -s "$TMP/baixado" "$A/$caminho" && echo "ok: download de $caminho" || fail "download de $caminho difere"
    expect "Last-Modified de $caminho" "Mon, 06 May 2024 07:08:09 GMT" "$lm"
done <<TABLE
sistema/Nortavo-Plus.zip /download?filePath=sistema%2FNortavo-Plus.zip
sistema/lib/nortavo-core-1.0.jar /download?filePath=sistema%2Flib%2Fnortavo-core-1.0.jar
sistema/banco-base.zip /banco-base
TABLE

# Refused tokens, and paths that would leave the folder.
while read -r esperado descricao; do
    read -r -a extra <<<"${descricao#*|}"
    expect "${descricao%%|*}" "$esperado" "$(status "${extra[@]}")"
done <<TABLE
401 sem token|$API/folder?directory=sistema
401 token errado|-H X-Installer-Token:outro $API/download?filePath=sistema%2FNortavo-Plus.zip
401 token vazio|-H X-Installer-Token; $API/banco-base
400 caminho com ..|-H X-Installer-Token:$TOKEN $API/download?filePath=sistema%2F..%2F..%2Fetc%2Fpasswd
400 caminho absoluto|-H X-Installer-Token:$TOKEN $API/download?filePath=%2Fetc%2Fpasswd
400 letra de unidade|-H X-Installer-Token:$TOKEN $API/download?filePath=C%3A%5Cx
400 link para pasta de fora|-H X-Installer-Token:$TOKEN $API/download?filePath=sistema%2Ffora%2Fhostname
400 link para arquivo de fora|-H X-Installer-Token:$TOKEN $API/download?filePath=sistema%2Flib%2Fhostname.jar
400 pasta com ..|-H X-Installer-Token:$TOKEN $API/folder?directory=..
404 arquivo inexistente|-H X-Installer-Token:$TOKEN $API/download?filePath=sistema%2Fnada.zip
400 runtime fora da pasta|$URL/zulu/bin/..%2F..%2Fsistema%2Fbanco-base.zip
TABLE

# The metadata names the runtime archive, which downloads whole.
Q="java_version=21&os=windows&arch=x64&archive_type=zip&java_package_type=jdk&release_status=ga&availability_types=CA&page=1&page_size=1"
meta="$("${C[@]}" -H 'Accept: application/json' "$URL/metadata/v1/zulu/packages/?$Q")"
dl="$(sed -n 's/.*"download_url":"\([^"]*\)".*/\1/p' <<<"$meta")"
expect "java_version na metadata" 1 "$(grep -c '"java_version":\[21,0,5\]' <<<"$meta")"
"${C[@]}" -o "$TMP/jdk.zip" "$dl"
cmp -s "$TMP/jdk.zip" "$A/zulu/bin/zulu21.38.21-ca-jdk21.0.5-win_x64.zip" && echo "ok: runtime" || fail "runtime ($dl) difere"
expect "metadata de outra versao" "[]" "$("${C[@]}" "$URL/metadata/v1/zulu/packages/?${Q/java_version=21/java_version=17}")"

# --- faults ---------------------------------------------------------------
start --metadata no-download-url --fault-match mysql --fail-5xx 2 --drop 1 --delay-ms 50
meta="$("${C[@]}" "$URL/metadata/v1/zulu/packages/?$Q")"
expect "pacote sem download_url" "0 1" "$(grep -c download_url <<<"$meta") $(grep -c '"java_version"' <<<"$meta")"
MSI=arquivos/mysql-installer-community-8.0.37.0.msi
expect "dois 5xx" "503 503" "$(status "$URL/$MSI") $(status "$URL/$MSI")"
"${C[@]}" -o "$TMP/msi" "$URL/$MSI"
expect "conexao cortada no meio do corpo (curl 18)" 18 "$?"
[ "$(stat -c %s "$TMP/msi")" -lt "$(stat -c %s "$A/$MSI")" ] && echo "ok: corpo parcial" || fail "corpo nao foi cortado"
"${C[@]}" -o "$TMP/msi" "$URL/$MSI"
expect "pacote MySQL confere com o digest" "$(cut -d' ' -f1 "$A/$MSI.sha256")" "$(sha256sum "$TMP/msi" | cut -d' ' -f1)"
expect "sem falhas fora do filtro" 200 "$(status "$URL/zulu/bin/zulu21.38.21-ca-jdk21.0.5-win_x64.zip")"

start --always-401 --token "$TOKEN"
expect "sempre 401, mesmo com token" 401 "$(status "${TK[@]}" "$URL/api/v1/installer/folder?directory=sistema")"

start --metadata 304 --jdk-no-length
expect "metadata 304" 304 "$(status "$URL/metadata/v1/zulu/packages/?$Q")"
hdr="$("${C[@]}" -D - -o "$TMP/jdk2.zip" "$URL/zulu/bin/zulu21.38.21-ca-jdk21.0.5-win_x64.zip" | tr -d '\r')"
expect "runtime sem Content-Length" "0 1" "$(grep -ci '^content-length' <<<"$hdr") $(grep -ci '^transfer-encoding: chunked' <<<"$hdr")"
cmp -s "$TMP/jdk2.zip" "$A/zulu/bin/zulu21.38.21-ca-jdk21.0.5-win_x64.zip" && echo "ok: runtime em chunks" || fail "runtime em chunks difere"

if [ "$FAILS" -gt 0 ]; then
    echo "--- log do servidor ---" >&2; cat "$TMP/server.log" >&2
    exit 1
fi
