#!/usr/bin/env bash
# Builds the Windows executables on Debian with mingw-w64: tallier and
# ratewright for 64- and 32-bit Windows, confluxer for 64-bit Windows, each a
# stand-alone .exe that imports only DLLs of Windows itself.
#
#   scripts/build-windows.sh [--tallier-only] [OUT_DIR]
#
# Installs the Debian packages it needs, builds the dependencies for Windows
# from Debian's sources once (cached, see scripts/lib/cross-deps.sh), builds
# the programs and their tests in build-win64/ and the programs alone in
# build-win32/ (with --tallier-only, build-win64-tallier/ and
# build-win32-tallier/, with their tests) and writes
#   tallier-win64.exe tallier-win32.exe ratewright-win64.exe
#   ratewright-win32.exe confluxer-win64.exe
# into OUT_DIR (default build-windows/). --tallier-only builds the two tallier
# executables, which need neither the MariaDB connector nor libzip.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/cross-deps.sh

tallier_only=""
if [ "${1:-}" = "--tallier-only" ]; then
  tallier_only=yes
  shift
fi
out=$(mkdir -p "${1:-build-windows}" && cd "${1:-build-windows}" && pwd)
jobs=${ZUMEK_JOBS:-$(nproc)}

apt_install cmake make pkg-config perl xz-utils googletest libdragonbox-dev \
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 \
  binutils-mingw-w64-i686 libz-mingw-w64-dev

# DLLs that every Windows installation has.
system_dlls=" kernel32.dll msvcrt.dll ws2_32.dll advapi32.dll secur32.dll crypt32.dll bcrypt.dll shlwapi.dll user32.dll shell32.dll ole32.dll rpcrt4.dll "

# build TARGET DIR PROGRAMS DEPENDENCIES [BUILD_TARGET...]: everything, or
# only the BUILD_TARGETs.
build() {
  local target=$1 dir=$2 programs=$3 what=$4 prefix
  shift 4
  local only=()
  [ $# -eq 0 ] || only=(--target "$@")
  prefix=$(deps_prefix "$target" "$what")
  echo "=== $target: ${programs//;/, } in $dir"
  forget_other_prefix "$dir" "$prefix"
  # -O2 as in the Linux build (RelWithDebInfo), without the debug information.
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$target.cmake" \
    -DZUMEK_DEPS_PREFIX="$prefix" -DZUMEK_PROGRAMS="$programs" >/dev/null
  nice -n 10 cmake --build "$dir" -j"$jobs" "${only[@]}"
}

# deliver DIR PROGRAM SUFFIX TRIPLET: a stripped copy, after checking that it
# imports nothing but Windows' own DLLs.
deliver() {
  local dir=$1 program=$2 suffix=$3 triplet=$4
  local exe=$dir/bin/$program.exe dll
  for dll in $("$triplet-objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]'); do
    case $system_dlls in
      *" $dll "*) ;;
      *) echo "$exe imports $dll, which Windows does not provide" >&2; exit 1 ;;
    esac
  done
  "$triplet-strip" -o "$out/$program-$suffix.exe" "$exe"
}

if [ -n "$tallier_only" ]; then
  build mingw-w64-x86_64 build-win64-tallier "tallier" "gtest"
  build mingw-w64-i686 build-win32-tallier "tallier" "gtest"
  deliver build-win64-tallier tallier win64 x86_64-w64-mingw32
  deliver build-win32-tallier tallier win32 i686-w64-mingw32
else
  build mingw-w64-x86_64 build-win64 "tallier;ratewright;confluxer" "gtest mariadb zip"
  # No machine here runs the 32-bit Windows tests, and their code is built
  # and run for 32 bits by the 32-bit Linux build: only the programs.
  build mingw-w64-i686 build-win32 "tallier;ratewright" "gtest mariadb" tallier ratewright
  for program in tallier ratewright confluxer; do deliver build-win64 "$program" win64 x86_64-w64-mingw32; done
  for program in tallier ratewright; do deliver build-win32 "$program" win32 i686-w64-mingw32; done
fi
echo "Windows executables in $out:"
ls -l "$out"/*.exe
