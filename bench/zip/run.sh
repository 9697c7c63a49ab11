#!/usr/bin/env bash
# Times ZipUtil's extraction against `bsdtar -xf` and `unzip -q -o` on the same two
# archives in one run (hyperfine), records each tool's peak memory (/usr/bin/time -v),
# then times the inflater alone (plain zlib against ZipInflater's ISA-L, output
# discarded, CRC-32 included) and prints speeds and ratios. The archives are
# generated once under the build folder.
# Usage: bench/zip/run.sh     (build folder: $NORTAVO_BUILD_DIR, default build/dev)
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
raiz=$ROOT
[ -f "$BUILD_DIR/CMakeCache.txt" ] || cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
build=$BUILD_DIR
dados=$build/bench-data
saida=$build/bench-out
resultados=$build/bench-results
nosso=$build/bench/zip/nortavo-bench-zip

cmake --build "$build" --target nortavo-bench-zip >/dev/null
python3 "$raiz/bench/zip/gerar_arquivos.py" "$dados" >/dev/null
mkdir -p "$resultados"

declare -A comando=(
  [nortavo]="$nosso ARQ '$saida'"
  [bsdtar]="bsdtar -xf ARQ -C '$saida'"
  [unzip]="unzip -q -o ARQ -d '$saida'"
)
ferramentas=(nortavo bsdtar unzip)

for nome in runtime sql; do
  arq="'$dados/$nome.zip'"
  args=()
  for f in "${ferramentas[@]}"; do args+=(-n "$f" "${comando[$f]//ARQ/$arq}"); done
  hyperfine --warmup 1 --runs "${RUNS:-5}" --prepare "rm -rf '$saida' && mkdir -p '$saida'" \
    --export-json "$resultados/$nome.json" "${args[@]}"
  for f in "${ferramentas[@]}"; do
    rm -rf "$saida" && mkdir -p "$saida"
    /usr/bin/time -v sh -c "exec ${comando[$f]//ARQ/$arq}" 2>"$resultados/$nome-$f.time" >/dev/null
  done
  "$nosso" inflar "$dados/$nome.zip" "${RUNS:-5}" >"$resultados/$nome-inflar.txt"
done
rm -rf "$saida"

python3 - "$dados" "$resultados" "${ferramentas[@]}" <<'PY'
import json, re, sys, zipfile
dados, resultados, ferramentas = sys.argv[1], sys.argv[2], sys.argv[3:]
print(f"\n{'archive':8} {'tool':8} {'mean s':>8} {'MB/s out':>9} {'peak RSS':>9}  ratios")
for nome in ("runtime", "sql"):
    with zipfile.ZipFile(f"{dados}/{nome}.zip") as z:
        infos = z.infolist()
    saida = sum(i.file_size for i in infos)
    medias = {r["command"]: r["mean"] for r in json.load(open(f"{resultados}/{nome}.json"))["results"]}
    for f in ferramentas:
        rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", open(f"{resultados}/{nome}-{f}.time").read())[1])
        razao = "" if f != "nortavo" else \
            f"time vs bsdtar {medias['nortavo'] / medias['bsdtar']:.2f}x, vs unzip {medias['nortavo'] / medias['unzip']:.2f}x"
        print(f"{nome:8} {f:8} {medias[f]:8.2f} {saida / 1e6 / medias[f]:9.0f} {rss / 1024:7.1f}MB  {razao}")
    print(f"{'':8} ({saida / 1e6:.0f} MB in {len(infos)} entries)")
    inflar = dict(par.split("=") for par in open(f"{resultados}/{nome}-inflar.txt").read().split())
    zlib, isal = float(inflar["zlib"]), float(inflar["isal"])
    print(f"{'':8} inflater alone (best round, MB/s out): zlib {zlib:.0f}, ZipInflater (ISA-L) {isal:.0f}, "
          f"{isal / zlib:.2f}x zlib's speed")
PY
