#!/usr/bin/env bash
# Builds everything with g++ (and checks that clang builds it warning-free too), then runs every
# test; then every test again in a clang build under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets for a bounded time (tools/fuzz.sh). The last
# line counts the passed and failed tests of the plain build.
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
  plain_summary="tests: $((total - failed)) passed, $failed failed"
else
  plain_summary="tests: no summary from ctest"
  status=1
fi
echo "$plain_summary"

# The whole suite under the sanitizers. Reports go to files as well as failing the test, so that
# one from a child whose exit status no test looks at is not lost either.
reports=$(mktemp -d)
trap 'rm -f "$log"; rm -rf "$reports"' EXIT
cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DALDORAN_WERROR=ON \
  -DALDORAN_SANITIZE=ON -DALDORAN_BENCHMARKS=OFF >/dev/null
cmake --build build-asan
sanitizer_status=0
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:log_path=$reports/asan" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:abort_on_error=1:log_path=$reports/ubsan" \
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)" >"$log" 2>&1 || sanitizer_status=$?
grep -E '^[0-9]+% tests passed' "$log" | sed 's/^/sanitizers: /' || true
if [ "$sanitizer_status" -ne 0 ]; then
  grep -E -A3 'Failed|\*\*\*' "$log" | head -n 80 || true
  status=1
fi
if compgen -G "$reports/*" >/dev/null; then
  echo "sanitizer reports:"
  cat "$reports"/*
  status=1
fi

tools/fuzz.sh || status=1
echo "$plain_summary"
exit "$status"
