#!/usr/bin/env bash
# Builds everything with g++ (and checks that clang builds it warning-free too), then runs every
# test. The last line counts the passed and failed tests.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build-clang -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DALDORAN_WERROR=ON >/dev/null
cmake --build build-clang
cmake -S . -B build -G Ninja -DALDORAN_WERROR=ON >/dev/null
cmake --build build
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
ctest --test-dir build --output-on-failure -j"$(nproc)" | tee "$log" || status=$?
summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
if [[ $summary =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
  failed=${BASH_REMATCH[1]}
  total=${BASH_REMATCH[2]}
  echo "tests: $((total - failed)) passed, $failed failed"
else
  echo "tests: no summary from ctest"
  status=1
fi
exit "$status"
