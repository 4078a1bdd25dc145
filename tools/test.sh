#!/usr/bin/env bash
# Builds everything with g++ (and checks that clang builds it warning-free too), then runs every
# test; then every test again in a clang build under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets for a bounded time (tools/fuzz.sh). A failing
# test's whole output is shown. The last line counts what passed and failed in all three, and the
# exit status is 0 only when nothing failed.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build-clang -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DALDORAN_WERROR=ON >/dev/null
cmake --build build-clang
cmake -S . -B build -G Ninja -DALDORAN_WERROR=ON >/dev/null
cmake --build build

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# Adds a ctest run's counts from its log; a run that ended without its summary counts as failed.
count_ctest() {
  local name=$1 log=$2 status=$3
  local summary
  summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 || true)
  if [[ $summary =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    local failures=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
    passed=$((passed + total - failures))
    failed=$((failed + failures))
    echo "$name: $((total - failures)) passed, $failures failed"
    if [ "$status" -ne 0 ] && [ "$failures" -eq 0 ]; then
      echo "$name: ctest exited $status"
      failed=$((failed + 1))
    fi
  else
    echo "$name: no summary from ctest (exit status $status)"
    failed=$((failed + 1))
  fi
}

# Every line of the failing tests' output: ctest prints it in full with --output-on-failure.
show_failures() {
  grep -v -E '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed ' "$1" || true
}

status=0
ctest --test-dir build --output-on-failure -j"$(nproc)" >"$work/plain" 2>&1 || status=$?
[ "$status" -ne 0 ] && show_failures "$work/plain"
count_ctest plain "$work/plain" "$status"

# The whole suite under the sanitizers. Reports go to files as well as failing the test, so that
# one from a child whose exit status no test looks at is not lost either.
reports="$work/reports"
mkdir -p "$reports"
cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DALDORAN_WERROR=ON \
  -DALDORAN_SANITIZE=ON -DALDORAN_BENCHMARKS=OFF >/dev/null
cmake --build build-asan
status=0
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:log_path=$reports/asan" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:abort_on_error=1:log_path=$reports/ubsan" \
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)" >"$work/sanitizers" 2>&1 ||
  status=$?
[ "$status" -ne 0 ] && show_failures "$work/sanitizers"
count_ctest sanitizers "$work/sanitizers" "$status"
if compgen -G "$reports/*" >/dev/null; then
  echo "sanitizer reports:"
  cat "$reports"/*
  failed=$((failed + 1))
fi

# Each fuzz target is one test: it ran its time without a broken property or a report.
status=0
tools/fuzz.sh | tee "$work/fuzz" || status=$?
fuzz_passed=$(grep -c -E '^fuzz [a-z0-9_]+: [0-9?]+ runs' "$work/fuzz" || true)
fuzz_failed=$(grep -c -E '^fuzz [a-z0-9_]+: FAILED' "$work/fuzz" || true)
if [ "$status" -ne 0 ] && [ "$fuzz_failed" -eq 0 ]; then fuzz_failed=1; fi
passed=$((passed + fuzz_passed))
failed=$((failed + fuzz_failed))

echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
