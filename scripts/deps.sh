#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine and builds the
# Windows dependencies from Debian's own source packages into a cache outside the
# clone, keyed by package version, so a second run takes seconds.
#
# Prints the cache folder's path as its last line (callers read it).
set -euo pipefail

CACHE="${PELLWICK_DEPS_CACHE:-/var/cache/pellwick-deps}"
TRIPLE=x86_64-w64-mingw32
JOBS="$(nproc)"
log() { echo "[deps] $*" >&2; }

need_root() {
  if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null; then sudo "$@"; else log "need root for: $*"; exit 1; fi
  else "$@"; fi
}

PKGS=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
      wine wine64 xvfb xauth x11-apps imagemagick cmake ninja-build googletest dpkg-dev
      perl make python3 uudeview python3-yenc openssl inn2 xxd nzbget
      clang-14 libclang-rt-14-dev libgtest-dev libgmock-dev)

missing=()
for p in "${PKGS[@]}"; do
  st="$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)"
  [ "$st" = "install ok installed" ] || missing+=("$p")
done

# Source entries are needed for apt-get source; when the machine has none for its own
# release (none at all, or only another vendor's), derive them from its own deb entries
# (same mirror, suites, components and keys), whatever mirror that is.
# (grep reads to the end: an early exit would fail apt-cache's pipe under pipefail)
has_release_sources() { apt-cache showsrc openssl 2>/dev/null | grep '^Version:' >/dev/null; }
if grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/ \
   && ! has_release_sources; then
  need_root apt-get update -q >&2
  UPDATED=1
fi
if ! has_release_sources; then
  if ! SRC_ENTRIES="$(python3 "$(dirname "$0")/debsrc.py")"; then
    log "no source entries could be derived from the apt configuration: cannot fetch sources"; exit 1
  fi
  log "adding deb-src entries beside the machine's deb entries"
  printf '%s\n' "$SRC_ENTRIES" | need_root tee /etc/apt/sources.list.d/pellwick-src.sources >/dev/null
  need_root apt-get update -q >&2
  UPDATED=1
fi

# inn2's own post-install step fails when the host name has no domain; give the
# system configuration one so the package (and dpkg) end in a sane state.
prepare_inn() {
  if [ -f /etc/news/inn.conf ]; then
    grep -q '^domain:' /etc/news/inn.conf || need_root sed -i '1i domain: localdomain' /etc/news/inn.conf
    grep -q '^pathhost:' /etc/news/inn.conf || need_root sed -i '1i pathhost: pellwick.test' /etc/news/inn.conf
  fi
}

if [ ${#missing[@]} -gt 0 ]; then
  log "installing: ${missing[*]}"
  [ -n "${UPDATED:-}" ] || need_root apt-get update -q >&2
  export DEBIAN_FRONTEND=noninteractive
  need_root apt-get install -y -q "${missing[@]}" >&2 || {
    prepare_inn
    need_root dpkg --configure -a >&2
    need_root apt-get install -y -q "${missing[@]}" >&2
  }
fi
st="$(dpkg-query -W -f='${Status}' inn2 2>/dev/null || true)"
if [ "$st" != "install ok installed" ]; then prepare_inn; need_root dpkg --configure -a >&2; fi

mkdir -p "$CACHE/src"

srcvers() { apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/{print $2}' | sort -Vr | uniq; }

# Fetches (once) the Debian-patched source of a package into the cache and sets SRC_VER
# and SRC_DIR. The mirror may list a version whose files are gone, so older ones are tried.
fetch_source() {
  local pkg="$1" ver dir
  SRC_VER=""; SRC_DIR=""
  for ver in $(srcvers "$pkg"); do
    dir="$CACHE/src/$pkg-$ver"
    if [ -f "$dir/.ok" ]; then SRC_VER="$ver"; SRC_DIR="$dir"; return 0; fi
  done
  for ver in $(srcvers "$pkg"); do
    dir="$CACHE/src/$pkg-$ver"
    rm -rf "$dir" "$CACHE/src/tmp-$pkg"; mkdir -p "$CACHE/src/tmp-$pkg"
    if ( cd "$CACHE/src/tmp-$pkg" && apt-get source -q "$pkg=$ver" >&2 ); then
      local d; d="$(find "$CACHE/src/tmp-$pkg" -mindepth 1 -maxdepth 1 -type d | head -1)"
      if [ -n "$d" ]; then
        mv "$d" "$dir"; rm -rf "$CACHE/src/tmp-$pkg"; touch "$dir/.ok"
        SRC_VER="$ver"; SRC_DIR="$dir"; return 0
      fi
    fi
    log "source of $pkg $ver not available, trying an older one"
  done
  rm -rf "$CACHE/src/tmp-$pkg"
  log "no source of $pkg could be fetched"; exit 1
}

# The folders OpenSSL compiles in (its configuration file, engines and providers) would
# otherwise be this cache's Unix path, which Windows reads as a folder under C:\ that any
# user can create: they name the program's own protected folder instead. "w1" in the
# cache name marks builds made so.
OPENSSL_WINDIR="C:/Program Files/Kestov/Pellwick/ssl"
build_openssl() {
  fetch_source openssl; local ver="$SRC_VER" src="$SRC_DIR"; local out="$CACHE/openssl-$ver-w1-$TRIPLE"
  OUT_openssl="$out"
  if [ -f "$out/.ok" ]; then log "openssl $ver cached"; return; fi
  local b="$CACHE/build/openssl-$ver-w1"; rm -rf "$b"; mkdir -p "$b"; cp -a "$src/." "$b/"
  log "building openssl $ver for $TRIPLE (several minutes)"
  ( cd "$b" && ./Configure mingw64 --cross-compile-prefix=$TRIPLE- shared no-tests \
      --prefix="$out" --libdir=lib >&2 \
    && make -j"$JOBS" build_libs OPENSSLDIR="$OPENSSL_WINDIR" \
         ENGINESDIR="$OPENSSL_WINDIR/engines-3" MODULESDIR="$OPENSSL_WINDIR/ossl-modules" >&2 \
    && make install_dev install_runtime_libs >&2 )
  touch "$out/.ok"; rm -rf "$b"
}

build_libarchive() {
  fetch_source libarchive; local ver="$SRC_VER" src="$SRC_DIR"; local out="$CACHE/libarchive-$ver-$TRIPLE"
  OUT_libarchive="$out"
  if [ -f "$out/.ok" ]; then log "libarchive $ver cached"; return; fi
  local b="$CACHE/build/libarchive-$ver"; rm -rf "$b"; mkdir -p "$b"
  log "building libarchive $ver for $TRIPLE"
  cmake -S "$src" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$out" -DBUILD_SHARED_LIBS=OFF -DENABLE_TEST=OFF -DENABLE_TAR=OFF \
    -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_UNZIP=OFF -DENABLE_OPENSSL=OFF -DENABLE_LZMA=OFF \
    -DENABLE_ZSTD=OFF -DENABLE_BZip2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_LZ4=OFF \
    -DENABLE_LIBB2=OFF -DENABLE_ICONV=OFF -DENABLE_CNG=OFF -DENABLE_ZLIB=OFF -DENABLE_ACL=OFF \
    -DENABLE_XATTR=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_LZO=OFF -DENABLE_PCREPOSIX=OFF \
    -DENABLE_LIBGCC=OFF -DPOSIX_REGEX_LIB=NONE -DENABLE_WERROR=OFF -DENABLE_INSTALL=ON >&2
  cmake --build "$b" --target archive_static -j"$JOBS" >&2
  mkdir -p "$out/lib" "$out/include"
  cp "$b/libarchive/libarchive.a" "$out/lib/libarchive_static.a" 2>/dev/null \
    || cp "$(find "$b" -name 'libarchive*.a' | head -1)" "$out/lib/libarchive_static.a"
  cp "$src/libarchive/archive.h" "$src/libarchive/archive_entry.h" "$out/include/"
  # Keep a pointer to the source: its test folder holds the RAR sets the tests use.
  echo "$src" > "$out/source-dir"
  touch "$out/.ok"; rm -rf "$b"
}

build_gtest() {
  local ver; ver="$(dpkg-query -W -f='${Version}' googletest)"; local out="$CACHE/googletest-$ver-$TRIPLE"
  OUT_googletest="$out"
  if [ -f "$out/.ok" ]; then log "googletest $ver cached"; return; fi
  local b="$CACHE/build/googletest-$ver"; rm -rf "$b"
  log "building googletest $ver for $TRIPLE"
  cmake -S /usr/src/googletest -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out" -Dgtest_disable_pthreads=OFF \
    -DCMAKE_CXX_FLAGS="-static-libgcc -static-libstdc++" >&2
  # Two steps, not an && list: a failed build must stop the script before it is marked done.
  cmake --build "$b" -j"$JOBS" >&2
  cmake --install "$b" >&2
  touch "$out/.ok"; rm -rf "$b"
}

HERE="$(cd "$(dirname "$0")/.." && pwd)"
# libarchive's configure runs its probes under Wine: keep that out of the user's own prefix.
export WINEPREFIX="$CACHE/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
TOOLCHAIN="$HERE/cmake/mingw-w64-x86_64.cmake"
build_gtest
build_libarchive
build_openssl

# A stable place for CMake to find each dependency: the builds this run chose.
ln -sfn "$OUT_openssl" "$CACHE/current-openssl"
ln -sfn "$OUT_libarchive" "$CACHE/current-libarchive"
ln -sfn "$OUT_googletest" "$CACHE/current-googletest"
echo "$CACHE"
