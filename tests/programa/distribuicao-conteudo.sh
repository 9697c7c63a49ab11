#!/usr/bin/env bash
# distribuicao-conteudo.sh DIST OBJDUMP
# The installed folder holds the program, its platform plugin, qt.conf and DLLs only, nothing
# of the tests or the stand-ins, none of it with debug information; and every DLL that one of
# its files imports lies in the folder or is one of Windows' own (the system folder of the
# Wine prefix that runs the tests, or an API set).
set -euo pipefail
dist=$1 objdump=$2
sistema="${WINEPREFIX:-$HOME/.wine}/drive_c/windows/system32"
[ -d "$sistema" ] || { echo "no Wine system folder $sistema" >&2; exit 1; }
cd "$dist"
falhas=0
falha() { echo "$*" >&2; falhas=$((falhas + 1)); }

outros=$(find . -type f ! -name '*.dll' ! -path ./nortavo-instalador.exe ! -path ./qt.conf | sort)
[ -z "$outros" ] || falha "files that are not the program's:" $outros
[ -f platforms/qwindows.dll ] || falha "no platforms/qwindows.dll"
for f in $(find . -name '*.exe' -o -name '*.dll' | sort); do
    secoes=$("$objdump" -h "$f")
    ! grep -q '[.]debug_' <<< "$secoes" || falha "$f has debug information"
    cabecalho=$("$objdump" -p "$f")
    for dll in $(sed -n 's/^[[:space:]]*DLL Name: //p' <<< "$cabecalho" | tr -d '\r'); do
        # API sets: names Windows' loader resolves to its own DLLs, files of none.
        [[ "${dll,,}" =~ ^(api|ext)-ms- ]] && continue
        [ -n "$(find . "$sistema" -maxdepth 1 -iname "$dll" -print -quit)" ] || falha "$f imports $dll, found neither here nor in Windows"
    done
done
find . -type f | sort
du -sh .
[ "$falhas" -eq 0 ]
