#!/usr/bin/env bash
# Builds the Windows and 32-bit executables and tests them on this Debian
# machine (run by scripts/test.sh after the Linux builds):
# - build-win64/, build-win32/: scripts/build-windows.sh; every test of the
#   64-bit Windows build runs under wine64, the database tests against a
#   Linux MariaDB server on 127.0.0.1; the 32-bit Windows build makes the
#   programs only (its tests would not run here)
# - build-linux32/: scripts/build-linux32.sh; its tests run under qemu-i386
# - tallier of the Linux build (build/), the 64-bit Windows build and the
#   32-bit Linux build writes the same lines on one generated working directory
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/cross-deps.sh
# shellcheck source=scripts/lib/elapsed.sh
source scripts/lib/elapsed.sh
jobs=${ZUMEK_JOBS:-$(nproc)}
apt_install wine64 qemu-user

status=0
stage "Windows builds"
bash scripts/build-windows.sh build-windows
stage "64-bit Windows tests (wine64)"
scripts/wine64-run cmd.exe /c exit 0  # prepares the Wine prefix once
# A test that hangs fails after ten minutes rather than stalling the whole run.
# Now and then Wine fails to start or to finish a test's process on a loaded
# machine (status 0xC0000142, or a failure before the test printed a line):
# the tests that failed then run once more, one at a time, and their second
# result counts. A test that fails twice fails the run.
if ! (cd build-win64 && ctest --output-on-failure --timeout 600 -j"$jobs"); then
  echo "Some tests failed under Wine: they run once more, one at a time"
  (cd build-win64 && ctest --output-on-failure --timeout 600 --rerun-failed) || status=1
fi

stage "32-bit Linux build"
bash scripts/build-linux32.sh
stage "32-bit Linux tests (qemu-i386)"
# qemu-user reserves address space for itself: an address-space limit stops
# the emulator, not the program's thread start that these tests provoke.
excluded='ThreadThatCannotStartStopsTheRunWithOneLine|ThreadsThatCannotStartEndTheRunThroughThePanicPath'
# The "threadsafe" death tests start their own program again, by its file
# name: that needs a kernel that runs i386 programs, which not every 64-bit
# kernel does. Where it does not, they run in the other builds only.
if ! build-linux32/bin/ratewright_unit_tests --gtest_list_tests >/dev/null 2>&1; then
  echo "This kernel does not run i386 programs itself: the death tests that start their own program again are left to the other builds"
  excluded+='|TallierFaultsDeathTest|TempFileFaultsDeathTest'
fi
(cd build-linux32 && ctest --output-on-failure --timeout 600 -j"$jobs" -E "$excluded") || status=1

stage "tallier: the same output from every build"
bash scripts/compare-tallier-builds.sh build build-win64 build-linux32 || status=1
exit $status
