#!/usr/bin/env bash
# Builds the Windows x86-64 sysroot the Windows lane links against, once per recipe: zlib, bzip2,
# OpenSSL, curl, libzip (deflate and bzip2, as Debian's reads them), fmt, spdlog, GoogleTest,
# ISA-L (static), cpp-httplib (header only) and qtbase (shared), all from Debian's source
# packages with the MinGW-w64 posix toolchain.
# The result lives outside the checkout in ${NORTAVO_SYSROOT_CACHE:-~/.cache/nortavo}/sysroot-<key>,
# the key being a hash of this recipe, the toolchain file and the source versions: a machine that
# has it rebuilds nothing. Prints the sysroot's path as its last line.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

CACHE="${NORTAVO_SYSROOT_CACHE:-$HOME/.cache/nortavo}"
JOBS="${NORTAVO_SYSROOT_JOBS:-$(nproc)}"
TOOLCHAIN="$ROOT/cmake/toolchain-mingw64.cmake"
TRIPLE=x86_64-w64-mingw32
HOST_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
    binutils-mingw-w64-x86-64 wine64 wine xvfb xauth nasm dpkg-dev cmake ninja-build pkg-config perl
    make qt6-base-dev-tools qt6-base-dev)
# Build order; "name=source[/suite]". zlib's and OpenSSL's bookworm-security sources are missing
# on the mirror, so those two come from bookworm itself.
LIBRARIES=(zlib=zlib/bookworm bzip2=bzip2 openssl=openssl/bookworm curl=curl libzip=libzip fmt=fmtlib
    spdlog=spdlog googletest=googletest cpp-httplib=cpp-httplib isa-l=libisal qtbase=qt6-base)

log() { echo "sysroot: $*" >&2; }

# Fills DSC[name] with the .dsc file apt-get source fetches for each library, e.g.
# curl_7.88.1-10+deb12u15.dsc; one apt call, as each one reads all package lists.
declare -A DSC
find_sources() {
    local entry source listing dsc
    listing=$(apt-get source --print-uris "${LIBRARIES[@]#*=}" 2>/dev/null | awk '$2 ~ /\.dsc$/ { print $2 }')
    for entry in "${LIBRARIES[@]}"; do
        source=${entry#*=}; source=${source%%/*}
        dsc=$(grep -m1 "^${source}_" <<< "$listing" || true)
        [ -n "$dsc" ] || { log "no source package $source (deb-src entries, apt-get update?)"; exit 1; }
        DSC[${entry%%=*}]=$dsc
    done
}

recipe_key() {
    local entry
    {
        cat "$ROOT/scripts/sysroot-windows.sh" "$TOOLCHAIN"
        for entry in "${LIBRARIES[@]}"; do echo "${DSC[${entry%%=*}]}"; done
        dpkg-query -W -f='${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev qt6-base-dev-tools
    } | sha256sum | cut -c1-16
}

# Fetches (once, into the cache) and unpacks a source package with Debian's patches applied.
unpack() {
    local source=$1 dsc=$2 dest=$3
    mkdir -p "$CACHE/sources"
    (cd "$CACHE/sources" && apt-get source --download-only "$source")
    rm -rf "$dest"
    dpkg-source --no-check -x "$CACHE/sources/$dsc" "$dest"
}

cmake_build() {
    local src=$1; shift
    cmake -S "$src" -B "$src/_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DNORTAVO_WINDOWS_SYSROOT="$STAGE" -DCMAKE_INSTALL_PREFIX="$STAGE" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@"
    cmake --build "$src/_build" -j "$JOBS"
    cmake --install "$src/_build"
}

build_zlib() {
    # The repacked tarball has no win32/ makefile; configure with the cross compiler works.
    (cd "$1" && CHOST=$TRIPLE CC=$TRIPLE-gcc-posix AR=$TRIPLE-ar RANLIB=$TRIPLE-ranlib \
        ./configure --static --prefix="$STAGE" && make -j "$JOBS" libz.a && make install)
}

build_bzip2() {
    # Its header declares function pointers for a DLL loaded at run time unless BZ_EXPORT is set;
    # libzip is built with it too.
    (cd "$1" && make -j "$JOBS" libbz2.a CC=$TRIPLE-gcc-posix AR=$TRIPLE-ar RANLIB=$TRIPLE-ranlib \
        CFLAGS="-O2 -DBZ_EXPORT -D_FILE_OFFSET_BITS=64")
    install -D -m 644 "$1/libbz2.a" "$STAGE/lib/libbz2.a"
    install -D -m 644 "$1/bzlib.h" "$STAGE/include/bzlib.h"
}

build_openssl() {
    (cd "$1" && ./Configure mingw64 no-shared no-tests --cross-compile-prefix=$TRIPLE- CC=gcc-posix \
        CXX=g++-posix --prefix="$STAGE" --libdir=lib && make -j "$JOBS" && make install_sw)
}

build_curl() {
    cmake_build "$1" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_OPENSSL=ON \
        -DOPENSSL_USE_STATIC_LIBS=ON -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
        -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_DISABLE_LDAP=ON \
        -DENABLE_MANUAL=OFF
}

build_libzip() {
    cmake_build "$1" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
        -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=ON -DCMAKE_C_FLAGS=-DBZ_EXPORT \
        -DENABLE_LZMA=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    # A static libzip: its users need ZIP_STATIC and its own dependencies on their link line.
    sed -i -E -e 's/^(Cflags:.*)$/\1 -DZIP_STATIC/' -e 's/^(Libs:.*)$/\1 -lbz2 -lz -lbcrypt -ladvapi32/' \
        "$STAGE/lib/pkgconfig/libzip.pc"
}

build_fmt() {
    cmake_build "$1" -DFMT_DOC=OFF -DFMT_TEST=OFF
}

build_spdlog() {
    # Like Debian's spdlog: compiled, with the separate fmt.
    cmake_build "$1" -DSPDLOG_FMT_EXTERNAL=ON -DSPDLOG_BUILD_EXAMPLE=OFF -DSPDLOG_BUILD_TESTS=OFF
}

build_googletest() {
    cmake_build "$1" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

build_cpp-httplib() {
    # Header only; Debian's .pc names a compiled library, this one the Windows socket library.
    install -D -m 644 "$1/httplib.h" "$STAGE/include/httplib.h"
    local version=${1##*cpp-httplib-}
    mkdir -p "$STAGE/lib/pkgconfig"
    cat > "$STAGE/lib/pkgconfig/cpp-httplib.pc" <<EOF
prefix=$STAGE
includedir=\${prefix}/include

Name: cpp-httplib
Description: A C++ HTTP/HTTPS server and client library (header only)
Version: ${version%%+*}
Libs: -lws2_32
Cflags: -I\${includedir}
EOF
}

build_isa-l() {
    # Its configure insists on yasm for MinGW; the plain makefile assembles with nasm as well.
    (cd "$1" && make -f Makefile.unx -j "$JOBS" arch=mingw AS=nasm CC=$TRIPLE-gcc-posix \
        AR=$TRIPLE-ar lib isa-l.h)
    install -D -m 644 "$1/bin/isa-l.a" "$STAGE/lib/libisal.a"
    install -D -m 644 "$1/isa-l.h" "$STAGE/include/isa-l.h"
    mkdir -p "$STAGE/include/isa-l"
    install -m 644 "$1"/include/*.h "$STAGE/include/isa-l/"
    local version=${1##*isa-l-}
    cat > "$STAGE/lib/pkgconfig/libisal.pc" <<EOF
prefix=$STAGE
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libisal
Description: Library for storage systems
Version: ${version%%-*}
Libs: -L\${libdir} -lisal
Cflags: -I\${includedir}
EOF
}

build_qtbase() {
    # The +dfsg tarball lacks src/3rdparty/wintab: no tablet support, no direct2d plugin (it reuses
    # those sources), and without direct2d the plugin must not want the DirectWrite font database,
    # which QtGui then leaves out. OpenGL off needs INPUT_opengl=no, or dynamicgl stays on.
    cmake_build "$1" -DBUILD_SHARED_LIBS=ON -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF \
        -DFEATURE_dynamicgl=OFF -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF \
        -DFEATURE_directwrite3=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF \
        -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF -DFEATURE_vulkan=OFF -DFEATURE_jpeg=OFF \
        -DFEATURE_zstd=OFF -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF \
        -DFEATURE_system_zlib=ON -DFEATURE_system_png=OFF -DFEATURE_system_pcre2=OFF \
        -DFEATURE_system_harfbuzz=OFF
}

# CPU time of this script's finished children, in clock ticks.
cpu_ticks() { awk '{ print $16 + $17 }' "/proc/$$/stat"; }

# Builds one library into $STAGE, its output in $LOGS/<name>.log; skips it when already done.
build_one() {
    local index=$1 name=$2 source=$3 dsc version start ticks wall cpu rc=0
    [ -f "$STAGE/.done-$name" ] && { log "[$index/${#LIBRARIES[@]}] $name: already built"; return; }
    dsc=${DSC[$name]}; version=${dsc#*_}; version=${version%.dsc}
    log "[$index/${#LIBRARIES[@]}] $name $version ..."
    start=$(date +%s); ticks=$(cpu_ticks)
    # Started apart and waited for, so that set -e holds inside (it does not in an if or ||).
    (unpack "$source" "$dsc" "$WORK/$name-$version"; "build_$name" "$WORK/$name-$version") \
        > "$LOGS/$name.log" 2>&1 &
    wait $! || rc=$?
    if [ "$rc" -ne 0 ]; then
        log "FAILED: $name $version; see $LOGS/$name.log"
        tail -n 20 "$LOGS/$name.log" >&2
        exit 1
    fi
    wall=$(( $(date +%s) - start ))
    cpu=$(( ($(cpu_ticks) - ticks) / $(getconf CLK_TCK) ))
    rm -rf "$WORK/$name-$version"
    printf '%-12s %-24s %6d s wall %6d s CPU\n' "$name" "$version" "$wall" "$cpu" >> "$STAGE/.times"
    touch "$STAGE/.done-$name"
    log "[$index/${#LIBRARIES[@]}] $name: ${wall} s wall, ${cpu} s CPU"
}

# Points the staged files at the folder they end up in.
relocate() {
    local from=$1 to=$2
    grep -rlIF --null "$from" "$STAGE" | xargs -0 -r sed -i "s|$from|$to|g"
}

build_sysroot() {
    local key=$1 final=$2 i=0 entry start
    STAGE="$CACHE/sysroot-$key.partial"
    WORK="$CACHE/work-$key"
    LOGS="$CACHE/logs-$key"
    # A partial build of the same recipe resumes after its last finished library; any other goes.
    if [ "$(cat "$STAGE/.key" 2>/dev/null)" != "$key" ]; then rm -rf "$STAGE"; fi
    find "$CACHE" -maxdepth 1 -name 'sysroot-*.partial' ! -name "sysroot-$key.partial" -exec rm -rf {} +
    mkdir -p "$STAGE" "$WORK" "$LOGS"
    echo "$key" > "$STAGE/.key"
    # Configure checks that run a test program do it under Wine, in a prefix of their own.
    export WINEPREFIX="$WORK/wine" WINEDEBUG=-all
    start=$(date +%s)
    for entry in "${LIBRARIES[@]}"; do
        i=$((i + 1))
        build_one "$i" "${entry%%=*}" "${entry#*=}"
    done
    relocate "$STAGE" "$final"
    rm -f "$STAGE"/.done-* "$STAGE/.key"
    rm -rf "$WORK"
    mv "$STAGE" "$final"
    awk '{ wall += $3; cpu += $6 } END { printf "%-37s %6d s wall %6d s CPU\n", "all", wall, cpu }' \
        "$final/.times" >> "$final/.times"
    log "built in $(( $(date +%s) - start )) s:"
    cat "$final/.times" >&2
}

main() {
    install_missing "${HOST_PACKAGES[@]}"
    ensure_deb_src
    mkdir -p "$CACHE"
    local key final
    find_sources
    key=$(recipe_key)
    final="$CACHE/sysroot-$key"
    if [ ! -d "$final" ]; then
        # A second caller waits here for the first one's build instead of building it again.
        exec 9> "$CACHE/sysroot.lock"
        if ! flock -n 9; then log "waiting for another build of the sysroot"; flock 9; fi
        [ -d "$final" ] || build_sysroot "$key" "$final"
        exec 9>&-
    fi
    echo "$final"
}

main "$@"
