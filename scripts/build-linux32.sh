#!/usr/bin/env bash
# Builds tallier and ratewright, with their tests, for 32-bit x86 Linux with
# g++ -m32 in build-linux32/: the 32-bit code of the Windows i686 build on a
# platform whose tests can run here, under qemu-i386 (CTest's emulator, so
# this machine need not run 32-bit code itself).
#
#   scripts/build-linux32.sh
#
# The MariaDB connector is built from Debian's source once and cached (see
# scripts/lib/cross-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/cross-deps.sh
jobs=${ZUMEK_JOBS:-$(nproc)}

apt_install cmake make pkg-config perl xz-utils googletest libdragonbox-dev g++-multilib lib32z1-dev qemu-user
prefix=$(deps_prefix linux-i386 "gtest mariadb")
echo "=== linux-i386: tallier, ratewright in build-linux32"
forget_other_prefix build-linux32 "$prefix"
cmake -S . -B build-linux32 -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/linux-i386.cmake" \
  -DZUMEK_DEPS_PREFIX="$prefix" -DZUMEK_PROGRAMS="tallier;ratewright" >/dev/null
nice -n 10 cmake --build build-linux32 -j"$jobs"
