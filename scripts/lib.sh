# Shared by test.sh, demo.sh and the bench scripts. Source it; do not run it.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${NORTAVO_BUILD_DIR:-$ROOT/build/dev}"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the named Debian packages that are missing.
install_missing() {
    local p missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}" >&2
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# Installs the Debian packages of scripts/packages.txt that are missing.
install_packages() {
    # shellcheck disable=SC2046  # one package a word
    install_missing $(grep -vE '^\s*(#|$)' "$ROOT/scripts/packages.txt")
}

configure_and_build() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$BUILD_DIR" -j "${NORTAVO_JOBS:-$(nproc)}"
}

# apt-get source needs deb-src entries. Where apt has none, the project adds files of its own
# beside the system's (which stay as they are), one deb-src entry for each deb one, from either
# layout: one-line lists (sources.list, as debootstrap leaves it) and deb822 .sources files.
APT_SOURCES_DIR="${NORTAVO_APT_SOURCES_DIR:-/etc/apt}"
DEB_SRC_NAME=nortavo-deb-src

# The deb-src twins of deb entries: one-line lines on stdin (for a .list), or deb822 stanzas.
deb_src_of_lines() { sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p'; }
deb_src_of_stanzas() {
    awk 'function flush() {
             if (is_deb && !is_src && !disabled && body != "") { printf "%sTypes: deb-src\n%s\n", sep, body; sep = "\n" }
             body = ""; is_deb = is_src = disabled = 0
         }
         /^[[:space:]]*#/ { next }
         /^[[:space:]]*$/ { flush(); next }
         tolower($1) == "types:" { for (i = 2; i <= NF; i++) { if ($i == "deb") is_deb = 1; if ($i == "deb-src") is_src = 1 }; next }
         tolower($1) == "enabled:" && tolower($2) == "no" { disabled = 1 }
         { body = body (body == "" ? "" : "\n") $0 }
         END { flush() }'
}

ensure_deb_src() {
    local d=$APT_SOURCES_DIR lists=() stanzas=() f tmp
    [ -f "$d/sources.list" ] && lists+=("$d/sources.list")
    for f in "$d"/sources.list.d/*.list; do [ -f "$f" ] && lists+=("$f"); done
    for f in "$d"/sources.list.d/*.sources; do [ -f "$f" ] && stanzas+=("$f"); done
    # Ours are among them once added, so a second run adds nothing.
    if { [ ${#lists[@]} -gt 0 ] && grep -qE '^[[:space:]]*deb-src[[:space:]]' "${lists[@]}"; } ||
       { [ ${#stanzas[@]} -gt 0 ] && grep -qiE '^Types:.*[[:space:]]deb-src([[:space:]]|$)' "${stanzas[@]}"; }; then
        return
    fi
    tmp=$(mktemp -d)
    [ ${#lists[@]} -gt 0 ] && cat "${lists[@]}" | deb_src_of_lines > "$tmp/$DEB_SRC_NAME.list"
    [ ${#stanzas[@]} -gt 0 ] && for f in "${stanzas[@]}"; do cat "$f"; echo; done | deb_src_of_stanzas > "$tmp/$DEB_SRC_NAME.sources"
    for f in "$tmp"/*; do [ -s "$f" ] || rm -f "$f"; done
    if [ -z "$(ls -A "$tmp")" ]; then
        rm -rf "$tmp"
        echo "apt has no deb entries in $d to add deb-src entries for" >&2
        return 1
    fi
    echo "Adding deb-src entries: $(cd "$tmp" && ls | sed "s|^|$d/sources.list.d/|" | tr '\n' ' ')" >&2
    as_root install -m 644 "$tmp"/* "$d/sources.list.d/"
    rm -rf "$tmp"
    [ -n "${NORTAVO_APT_SOURCES_DIR:-}" ] || as_root apt-get update -qq
}
