# shellcheck shell=bash
# Dependencies of the cross builds (Windows with mingw-w64, 32-bit Linux),
# built from Debian's source packages for one target and cached outside the
# work tree. Sourced by scripts/build-windows.sh and scripts/build-linux32.sh.
#
#   deps_prefix TARGET WHAT   prints the prefix holding the dependencies WHAT
#                             ("gtest", "gtest mariadb" or "gtest mariadb zip")
#                             built for TARGET (mingw-w64-x86_64, mingw-w64-i686
#                             or linux-i386), building them on the first call
#
# The cache is ZUMEK_DEPS_CACHE (default ~/.cache/zumek-deps); each prefix is
# named after a hash of everything that goes into it, so a changed version,
# toolchain file or recipe builds a new one.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
deps_cache=${ZUMEK_DEPS_CACHE:-${HOME:-/root}/.cache/zumek-deps}
deps_jobs=${ZUMEK_JOBS:-$(nproc)}

# The connector is the libmariadb/ folder of the mariadb source package. The
# version is the one bookworm's main suite serves (Connector/C 3.3.19): the
# newest security upload is not always downloadable.
mariadb_source_version=1:10.11.18-0+deb12u1
libzip_source_version=1.7.3-1

# Functions whose standard output is captured ($(...)) print their messages on
# standard error only. A failure inside a function called from a condition or
# a substitution does not stop bash by itself (set -e is off there), so every
# step checks its own status.
shopt -s inherit_errexit

# Installs Debian packages that are missing.
apt_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=900 update -qq >&2 &&
    apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# deb_src_entries: reads lines "ORIGIN|TARGET|FILE:N" (apt-get indextargets)
# and prints, for each binary entry of Debian's archive, the same entry as a
# source entry: a deb822 stanza N of FILE (*.sources) with its Types set to
# deb-src, or line N of a one-line FILE (*.list) with "deb" turned into
# "deb-src". The URIs, suites and keys stay the machine's own, mirror or not.
deb_src_entries() {
  local origin target entry file n seen=" "
  while IFS='|' read -r origin target entry; do
    if [ "$origin" != Debian ] || [ "$target" != deb ]; then continue; fi
    case $seen in *" $entry "*) continue ;; esac
    seen="$seen$entry "
    file=${entry%:*} n=${entry##*:}
    case $file in
      *.sources)
        awk -v want="$n" '
          /^[ \t]*$/ { if (in_stanza) { stanza++; in_stanza = 0 } ; next }
          /^#/ { next }
          { in_stanza = 1 }
          stanza + 1 == want {
            if (tolower($1) == "types:") print "Types: deb-src"; else print
          }' "$file"
        echo
        ;;
      *) sed -n "${n}{s/^[[:space:]]*deb[[:space:]]/deb-src /p}" "$file" ;;
    esac
  done
}

# Source packages need source entries next to the binary ones: they are
# derived from the machine's own Debian entries, written once.
enable_deb_src() {
  [ -n "$(apt-cache showsrc libzip 2>/dev/null | grep '^Version:' || true)" ] && return 0
  local targets
  # shellcheck disable=SC2016  # apt's format fields, not the shell's
  targets=$(apt-get indextargets --format '$(ORIGIN)|$(TARGET_OF)|$(SOURCESENTRY)') || return 1
  if ! grep -q '^Debian|deb|' <<<"$targets"; then
    # Package lists not downloaded yet: the origin is read from them.
    apt-get -o DPkg::Lock::Timeout=900 update -qq >&2 || return 1
    # shellcheck disable=SC2016
    targets=$(apt-get indextargets --format '$(ORIGIN)|$(TARGET_OF)|$(SOURCESENTRY)') || return 1
  fi
  local stanzas lines dir=/etc/apt/sources.list.d
  stanzas=$(grep '|[^|]*\.sources:[0-9]*$' <<<"$targets" | deb_src_entries || true)
  lines=$(grep -v '|[^|]*\.sources:[0-9]*$' <<<"$targets" | deb_src_entries || true)
  if [ -z "$stanzas$lines" ]; then
    echo "No Debian package source is configured (apt-get indextargets shows none):" \
      "add Debian's archive to the apt sources, then run again." >&2
    return 1
  fi
  echo "Enabling Debian source packages from the machine's own Debian entries ($dir/zumek-deb-src.*)" >&2
  [ -z "$stanzas" ] || printf '%s\n' "$stanzas" >"$dir/zumek-deb-src.sources"
  [ -z "$lines" ] || printf '%s\n' "$lines" >"$dir/zumek-deb-src.list"
  apt-get -o DPkg::Lock::Timeout=900 update -qq >&2
}

# Downloads source package PACKAGE at VERSION into DIR (kept in the cache).
# Falls back to a version the archive still serves when VERSION is gone.
fetch_source() {
  local package=$1 version=$2 dir=$3
  [ -f "$dir/.complete" ] && return 0
  enable_deb_src || return 1
  rm -rf "$dir" && mkdir -p "$dir" || return 1
  if ! (cd "$dir" && apt-get source --download-only "$package=$version" >"$dir/fetch.log" 2>&1); then
    local served
    served=$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | head -n 1)
    echo "warning: $package $version is no longer served; using ${served:-nothing}" >&2
    (cd "$dir" && apt-get source --download-only "$package=$served" >"$dir/fetch.log" 2>&1) || {
      cat "$dir/fetch.log" >&2
      echo "downloading the source package $package failed" >&2
      return 1
    }
  fi
  touch "$dir/.complete"
}

# The connector's sources, with the fixes a mingw build needs:
# - mysql_load_plugin is declared without STDCALL but defined with it, which
#   i686 (where STDCALL changes the calling convention) refuses.
connector_source() {
  local downloads=$deps_cache/src/mariadb-${mariadb_source_version#*:}
  local dir=$downloads/libmariadb
  fetch_source mariadb "$mariadb_source_version" "$downloads" >&2 || return 1
  if [ ! -f "$dir/.patched" ]; then
    if ! { rm -rf "$dir" && mkdir -p "$dir" &&
      tar -xzf "$downloads"/mariadb_*.orig.tar.gz -C "$dir" --strip-components=2 --wildcards '*/libmariadb/*' &&
      perl -0pi -e 's/struct st_mysql_client_plugin \* STDCALL\nmysql_load_plugin\(/struct st_mysql_client_plugin *\nmysql_load_plugin(/' \
        "$dir/libmariadb/ma_client_plugin.c.in" &&
      grep -q '^mysql_load_plugin(' "$dir/libmariadb/ma_client_plugin.c.in"; }; then
      echo "unpacking and patching the connector's sources in $dir failed" >&2
      return 1
    fi
    touch "$dir/.patched"
  fi
  echo "$dir"
}

libzip_source() {
  local downloads=$deps_cache/src/libzip-$libzip_source_version
  local dir=$downloads/libzip
  fetch_source libzip "$libzip_source_version" "$downloads" >&2 || return 1
  if [ ! -f "$dir/.extracted" ]; then
    if ! { rm -rf "$dir" && mkdir -p "$dir" &&
      tar -xJf "$downloads"/libzip_*.orig.tar.xz -C "$dir" --strip-components=1; }; then
      echo "unpacking libzip's sources into $dir failed" >&2
      return 1
    fi
    touch "$dir/.extracted"
  fi
  echo "$dir"
}

# cmake for TARGET with its toolchain file, quietly; the log stays in the build
# directory and is shown when a step fails.
cross_cmake() {
  local target=$1 prefix=$2 source=$3 build=$4
  shift 4
  mkdir -p "$build"
  {
    cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/$target.cmake" \
      -DZUMEK_DEPS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib "$@" &&
      nice -n 10 cmake --build "$build" -j"$deps_jobs" &&
      cmake --install "$build"
  } >"$build/build.log" 2>&1 || {
    tail -n 60 "$build/build.log" >&2
    echo "building $source for $target failed; log: $build/build.log" >&2
    return 1
  }
}

build_zlib() {
  local target=$1 prefix=$2 lib include
  case $target in
    mingw-w64-*)
      # Only the static library: next to the import library, the linker
      # would quietly make the program need zlib1.dll.
      lib=/usr/${target#mingw-w64-}-w64-mingw32/lib
      include=/usr/${target#mingw-w64-}-w64-mingw32/include
      ;;
    linux-i386) lib=/usr/lib32 include=/usr/include ;;
  esac
  if ! { mkdir -p "$prefix/lib" "$prefix/include" && cp "$lib/libz.a" "$prefix/lib/" &&
    cp "$include/zlib.h" "$include/zconf.h" "$prefix/include/"; }; then
    echo "copying zlib for $target from $lib failed" >&2
    return 1
  fi
}

build_gtest() {
  local target=$1 prefix=$2 work=$3
  cross_cmake "$target" "$prefix" /usr/src/googletest "$work/googletest" -DBUILD_GMOCK=OFF
}

build_connector() {
  local target=$1 prefix=$2 work=$3 source
  source=$(connector_source) || return 1
  # Without -Werror: a newer compiler's warnings must not stop the build.
  local options=(-DCMAKE_COMPILE_WARNING_AS_ERROR=OFF -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF -DWITH_MYSQLCOMPAT=OFF
                 -DWITH_EXTERNAL_ZLIB=ON -DZLIB_LIBRARY="$prefix/lib/libz.a"
                 -DZLIB_INCLUDE_DIR="$prefix/include"
                 -DCLIENT_PLUGIN_DIALOG=STATIC -DCLIENT_PLUGIN_MYSQL_CLEAR_PASSWORD=STATIC
                 -DCLIENT_PLUGIN_ZSTD=OFF -DCLIENT_PLUGIN_REMOTE_IO=OFF)
  local system_libs
  case $target in
    mingw-w64-*)
      # TLS and the SHA-2 and ed25519 logins through Windows' own libraries;
      # the shared-memory transport takes only STATIC or DYNAMIC.
      options+=(-DWITH_SSL=SCHANNEL -DCLIENT_PLUGIN_PVIO_SHMEM=STATIC
                -DCLIENT_PLUGIN_PVIO_NPIPE=STATIC -DCLIENT_PLUGIN_CLIENT_ED25519=STATIC
                -DCLIENT_PLUGIN_CACHING_SHA2_PASSWORD=STATIC -DCLIENT_PLUGIN_SHA256_PASSWORD=STATIC
                -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=STATIC)
      system_libs="-lz -lsecur32 -lcrypt32 -lbcrypt -lshlwapi -lws2_32 -ladvapi32"
      ;;
    linux-i386)
      # No 32-bit TLS library without the i386 architecture: plain TCP, which
      # is what the tests on 127.0.0.1 use.
      options+=(-DWITH_SSL=OFF -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=OFF)
      system_libs="-lz -lpthread -ldl -lm"
      ;;
  esac
  cross_cmake "$target" "$prefix" "$source" "$work/connector" "${options[@]}" || return 1
  # Windows builds install no libmariadb.pc and the Linux one names the shared
  # library: describe the static library.
  local version
  version=$(sed -n 's/^#define MARIADB_PACKAGE_VERSION "\(.*\)"/\1/p' "$prefix/include/mariadb/mariadb_version.h")
  if [ -z "$version" ]; then
    echo "the connector built for $target installed no mariadb_version.h into $prefix" >&2
    return 1
  fi
  mkdir -p "$prefix/lib/pkgconfig" && cat >"$prefix/lib/pkgconfig/libmariadb.pc" <<EOF
prefix=\${pcfiledir}/../..
includedir=\${prefix}/include/mariadb
libdir=\${prefix}/lib/mariadb

Name: libmariadb
Version: $version
Description: MariaDB Connector/C, static
Cflags: -I\${includedir}
Libs: -L\${libdir} -lmariadbclient -L\${prefix}/lib $system_libs
EOF
}

build_libzip() {
  local target=$1 prefix=$2 work=$3 source
  source=$(libzip_source) || return 1
  cross_cmake "$target" "$prefix" "$source" "$work/libzip" -DBUILD_SHARED_LIBS=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" || return 1
  # A static library needs its private libraries on every link, and Windows
  # consumers must not expect a DLL.
  local pc=$prefix/lib/pkgconfig/libzip.pc
  local private
  private=$(sed -n 's/^Libs.private: *//p' "$pc") || {
    echo "libzip built for $target installed no $pc" >&2
    return 1
  }
  # shellcheck disable=SC2016  # pkg-config's variables, not the shell's
  sed -i -e 's|^prefix=.*|prefix=${pcfiledir}/../..|' -e '/^Libs.private:/d' \
    -e "s|^Libs: \\(.*\\)|Libs: \\1 -L\${prefix}/lib $private|" \
    -e 's|^Cflags: \(.*\)|Cflags: \1 -DZIP_STATIC|' "$pc"
}

# build_deps TARGET WHAT PREFIX WORK: builds the dependencies WHAT into PREFIX.
build_deps() {
  local target=$1 what=$2 prefix=$3 work=$4
  mkdir -p "$prefix" "$work" || return 1
  build_zlib "$target" "$prefix" || return 1
  build_gtest "$target" "$prefix" "$work" || return 1
  case " $what " in *" mariadb "*) build_connector "$target" "$prefix" "$work" || return 1 ;; esac
  case " $what " in *" zip "*) build_libzip "$target" "$prefix" "$work" || return 1 ;; esac
}

deps_prefix() {
  local target=$1 what=$2
  local key
  key=$( {
    echo "$target $what $mariadb_source_version $libzip_source_version"
    cat "${BASH_SOURCE[0]}" "$repo/cmake/toolchains/$target.cmake"
    case $target in mingw-w64-*) cat "$repo/cmake/toolchains/mingw-w64.cmake" ;; esac
    dpkg-query -W -f='${Version}\n' googletest
    case $target in
      mingw-w64-x86_64) dpkg-query -W -f='${Version}\n' g++-mingw-w64-x86-64-posix libz-mingw-w64-dev ;;
      mingw-w64-i686) dpkg-query -W -f='${Version}\n' g++-mingw-w64-i686-posix libz-mingw-w64-dev ;;
      *) dpkg-query -W -f='${Version}\n' g++-multilib lib32z1-dev ;;
    esac
  } | sha256sum | cut -c1-16)
  local prefix=$deps_cache/$target-${what// /-}-$key
  if [ ! -f "$prefix/.complete" ]; then
    echo "Building dependencies ($what) for $target into $prefix" >&2
    local work=$deps_cache/work/$target-$key
    # The prefix is marked complete only when every dependency in it is;
    # a failed build leaves no prefix behind for a later run to take.
    rm -rf "$prefix" "$work"
    if ! build_deps "$target" "$what" "$prefix" "$work" >&2; then
      rm -rf "$prefix"
      echo "building the dependencies ($what) for $target failed; nothing was kept in $deps_cache" >&2
      return 1
    fi
    rm -rf "$work"
    touch "$prefix/.complete"
  fi
  echo "$prefix"
}

# forget_other_prefix DIR PREFIX: a build folder configured against another
# dependency prefix keeps that prefix's pkg-config results in its cache, so
# its configuration starts afresh.
forget_other_prefix() {
  local cache=$1/CMakeCache.txt
  if [ -f "$cache" ] && ! grep -qx "ZUMEK_DEPS_PREFIX:[A-Z]*=$2" "$cache"; then
    rm -f "$cache"
  fi
}
