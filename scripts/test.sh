#!/usr/bin/env bash
# Builds everything and runs every test three times: a normal build (build/),
# a ThreadSanitizer build (build-tsan/) and an AddressSanitizer +
# UndefinedBehaviorSanitizer build (build-asan/). Then builds the Windows and
# 32-bit executables and runs their tests under Wine and qemu
# (scripts/test-cross.sh). The scripts' own test comes first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# shellcheck source=scripts/lib/elapsed.sh
source scripts/lib/elapsed.sh

jobs=$(nproc)
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export ASAN_OPTIONS="detect_leaks=1 abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"

status=0
stage "scripts' test"
bash scripts/tests/cross-deps-test.sh || status=1
for variant in normal tsan asan; do
  case $variant in
    normal) dir=build; sanitize="" ;;
    tsan) dir=build-tsan; sanitize=thread ;;
    asan) dir=build-asan; sanitize=address ;;
  esac
  stage "$variant build ($dir)"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUMEK_SANITIZE="$sanitize" >/dev/null
  cmake --build "$dir" -j"$jobs"
  stage "$variant tests"
  if ! (cd "$dir" && ctest --output-on-failure -j"$jobs"); then
    status=1
  fi
done
if ! bash scripts/test-cross.sh; then
  status=1
fi
stage "done, status $status"
exit $status
