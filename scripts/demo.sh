#!/usr/bin/env bash
# Builds the three programs and runs each on bundled sample data: the
# calculator on a generated working directory, the generator and the grouper
# against a private MariaDB server that the demo starts and stops.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tallier ratewright confluxer
for program in tallier ratewright confluxer; do
  echo
  echo "################ $program"
  bash "scripts/demo-$program.sh" build
done
