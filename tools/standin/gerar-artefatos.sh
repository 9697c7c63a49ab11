#!/usr/bin/env bash
# Generates the stand-in server's sample artifacts into a folder:
#   sistema/Nortavo-Plus.zip     the ERP (Nortavo.exe: a script that leaves a marker file)
#   sistema/lib/*.jar            a few libraries, plus LEIA-ME.txt that is not one
#   sistema/banco-base.zip       SQL files that create mdfe and two other tables
#   zulu/bin/<runtime>.zip       a runtime archive: one top folder with a release file
#   arquivos/mysql-installer-community-8.0.37.0.msi (+ .sha256)
# Every file gets the same fixed time and the same content on every run, so the
# archives and the package digest do not change between runs.
#
# Usage: gerar-artefatos.sh PASTA [--jdk-mb N]   (N MiB of padding in the runtime archive)
set -euo pipefail

if [ $# -lt 1 ] || [ "${1:0:1}" = "-" ]; then
    echo "Uso: $0 PASTA [--jdk-mb N]" >&2
    exit 2
fi
DEST="$1"; shift
JDK_MB=0
while [ $# -gt 0 ]; do
    case "$1" in
        --jdk-mb) JDK_MB="${2:?--jdk-mb precisa de um numero}"; shift 2 ;;
        *) echo "Opcao desconhecida: $1" >&2; exit 2 ;;
    esac
done
[[ "$JDK_MB" =~ ^[0-9]+$ ]] || { echo "--jdk-mb: numero invalido: $JDK_MB" >&2; exit 2; }

export TZ=UTC LC_ALL=C
STAMP="2024-05-06 07:08:09"
RUNTIME=zulu21.38.21-ca-jdk21.0.5-win_x64
MSI=mysql-installer-community-8.0.37.0.msi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
umask 022

# zip of the contents of folder $1 into $2, with fixed times and no owner fields.
zipar() {
    find "$1" -exec touch -h -d "$STAMP" {} +
    (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | sed 's|^\./||' | zip -q -X -@ "$2")
}

# --- the ERP ---------------------------------------------------------------
mkdir -p "$WORK/erp/recursos"
cat > "$WORK/erp/Nortavo.exe" <<'SH'
#!/bin/sh
# Stand-in for the ERP: records that it was started, where and with what.
dir="$(cd "$(dirname "$0")" && pwd)"
{ echo "iniciado: $(date -u +%Y-%m-%dT%H:%M:%SZ)"; echo "pasta: $(pwd)"; echo "argumentos: $*"; } \
    > "$dir/nortavo-iniciado.txt"
SH
chmod 755 "$WORK/erp/Nortavo.exe"
printf 'Nortavo ERP (artefato de teste)\r\n' > "$WORK/erp/LEIA-ME.txt"
printf 'logo\n' > "$WORK/erp/recursos/logo.txt"

# --- the libraries (real jars: zips with a manifest) -----------------------
lib_jar() {  # name, filler lines
    local d="$WORK/jar-$1"
    mkdir -p "$d/META-INF" "$d/br/com/nortavo"
    printf 'Manifest-Version: 1.0\r\nImplementation-Title: %s\r\n\r\n' "$1" > "$d/META-INF/MANIFEST.MF"
    seq 1 "$2" | sed "s/^/$1 classe /" > "$d/br/com/nortavo/Classe.class"
    zipar "$d" "$WORK/lib/$1.jar"
}
mkdir -p "$WORK/lib"
lib_jar nortavo-core-1.0 2000
lib_jar nortavo-fiscal-1.0 500
lib_jar mysql-connector-j-8.0.33 1200
printf 'Esta pasta guarda as bibliotecas do ERP.\n' > "$WORK/lib/LEIA-ME.txt"

# --- the base database -----------------------------------------------------
mkdir -p "$WORK/banco"
cat > "$WORK/banco/sistema_empresa.sql" <<'SQL'
DROP TABLE IF EXISTS `empresa`;
CREATE TABLE `empresa` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `razao_social` VARCHAR(120) NOT NULL,
  `cnpj` CHAR(14) NOT NULL,
  `cidade` VARCHAR(60) NOT NULL,
  PRIMARY KEY (`id`),
  UNIQUE KEY `uk_empresa_cnpj` (`cnpj`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
INSERT INTO `empresa` (`id`, `razao_social`, `cnpj`, `cidade`) VALUES
  (1, 'Transportes Exemplo Ltda', '12345678000199', 'São Paulo');
SQL
cat > "$WORK/banco/sistema_cliente.sql" <<'SQL'
DROP TABLE IF EXISTS `cliente`;
CREATE TABLE `cliente` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `empresa_id` INT NOT NULL,
  `nome` VARCHAR(120) NOT NULL,
  `email` VARCHAR(120) NULL,
  PRIMARY KEY (`id`),
  KEY `fk_cliente_empresa` (`empresa_id`),
  CONSTRAINT `fk_cliente_empresa` FOREIGN KEY (`empresa_id`) REFERENCES `empresa` (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
INSERT INTO `cliente` (`empresa_id`, `nome`, `email`) VALUES
  (1, 'João da Silva', 'joao@example.com'),
  (1, 'Maria Conceição', NULL);
SQL
cat > "$WORK/banco/sistema_mdfe.sql" <<'SQL'
DROP TABLE IF EXISTS `mdfe`;
CREATE TABLE `mdfe` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `empresa_id` INT NOT NULL,
  `numero` INT NOT NULL,
  `serie` SMALLINT NOT NULL DEFAULT 1,
  `chave_acesso` CHAR(44) NULL,
  `emitido_em` DATETIME NOT NULL,
  `situacao` VARCHAR(20) NOT NULL DEFAULT 'digitacao',
  PRIMARY KEY (`id`),
  KEY `fk_mdfe_empresa` (`empresa_id`),
  CONSTRAINT `fk_mdfe_empresa` FOREIGN KEY (`empresa_id`) REFERENCES `empresa` (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
INSERT INTO `mdfe` (`empresa_id`, `numero`, `serie`, `emitido_em`, `situacao`) VALUES
  (1, 1, 1, '2024-05-06 07:08:09', 'autorizado');
SQL
cat > "$WORK/banco/flyway_schema_history.sql" <<'SQL'
DROP TABLE IF EXISTS `flyway_schema_history`;
CREATE TABLE `flyway_schema_history` (
  `installed_rank` INT NOT NULL,
  `version` VARCHAR(50) NULL,
  `description` VARCHAR(200) NOT NULL,
  `script` VARCHAR(1000) NOT NULL,
  `success` TINYINT(1) NOT NULL,
  PRIMARY KEY (`installed_rank`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
INSERT INTO `flyway_schema_history` VALUES (1, '1', 'base', 'V1__base.sql', 1);
SQL

# --- the runtime -----------------------------------------------------------
R="$WORK/runtime/$RUNTIME"
mkdir -p "$R/bin" "$R/lib" "$R/conf/security" "$R/legal"
cat > "$R/release" <<'REL'
IMPLEMENTOR="Azul Systems, Inc."
IMPLEMENTOR_VERSION="Zulu21.38+21-CA"
JAVA_VERSION="21.0.5"
JAVA_VERSION_DATE="2024-10-15"
OS_ARCH="x86_64"
OS_NAME="Windows"
REL
printf '#!/bin/sh\necho "openjdk version \\"21.0.5\\" 2024-10-15 LTS (stand-in)"\n' > "$R/bin/java.exe"
chmod 755 "$R/bin/java.exe"
printf 'security.provider.1=SUN\n' > "$R/conf/security/java.security"
printf 'GPLv2 with the Classpath Exception (stand-in)\n' > "$R/legal/LICENSE"
seq 1 4000 | sed 's/^/module /' > "$R/lib/modules"
if [ "$JDK_MB" -gt 0 ]; then
    # Incompressible, yet the same on every run: AES-CTR of zeros under a fixed key.
    head -c $((JDK_MB * 1048576)) /dev/zero \
        | openssl enc -aes-128-ctr -nosalt -K 00000000000000000000000000000000 -iv 00000000000000000000000000000000 \
        > "$R/lib/padding.bin"
fi

# --- the MySQL package -----------------------------------------------------
mkdir -p "$WORK/msi"
{ echo "MySQL Installer Community 8.0.37.0 (stand-in package)"; seq 1 3000; } > "$WORK/msi/$MSI"

# --- into place --------------------------------------------------------------
mkdir -p "$WORK/out/sistema/lib" "$WORK/out/zulu/bin" "$WORK/out/arquivos"
zipar "$WORK/erp" "$WORK/out/sistema/Nortavo-Plus.zip"
zipar "$WORK/banco" "$WORK/out/sistema/banco-base.zip"
zipar "$WORK/runtime" "$WORK/out/zulu/bin/$RUNTIME.zip"
cp "$WORK/lib/"* "$WORK/out/sistema/lib/"
cp "$WORK/msi/$MSI" "$WORK/out/arquivos/"
(cd "$WORK/out/arquivos" && sha256sum "$MSI" > "$MSI.sha256")
find "$WORK/out" -exec touch -h -d "$STAMP" {} +

mkdir -p "$DEST"
rm -rf "$DEST/sistema" "$DEST/zulu" "$DEST/arquivos"
cp -a "$WORK/out/." "$DEST/"
echo "Artefatos gerados em $DEST (SHA-256 do pacote MySQL: $(cut -d' ' -f1 "$DEST/arquivos/$MSI.sha256"))"
