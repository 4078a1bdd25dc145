#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each for a bounded time, two at a time, starting from the committed seeds and regression
# inputs. Fails on any crash, broken property, leak, timeout or sanitizer report, and prints the
# input that caused it in hex.
#   FUZZ_SECONDS  time per target (default 45)
#   FUZZ_JOBS     targets run at once (default 2)
#   FUZZ_TARGETS  names to run (default: every target built)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-45}
jobs=${FUZZ_JOBS:-2}

cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DALDORAN_WERROR=ON \
  -DALDORAN_FUZZ=ON -DBUILD_TESTING=OFF -DALDORAN_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz

if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for binary in build-fuzz/fuzz/fuzz_*; do targets+=("${binary##*/fuzz_}"); done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_one() {
  local target=$1
  local corpus="$work/$target/corpus"
  mkdir -p "$corpus" "$work/$target/artifacts"
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1
    -artifact_prefix="$work/$target/artifacts/")
  [ -f "fuzz/$target.dict" ] && args+=(-dict="fuzz/$target.dict")
  local seeds=()
  for folder in "fuzz/corpus/$target" "fuzz/regressions/$target"; do
    [ -d "$folder" ] && seeds+=("$folder")
  done
  local status=0
  # New inputs go to the scratch corpus, never into the committed seeds.
  "build-fuzz/fuzz/fuzz_$target" "${args[@]}" "$corpus" "${seeds[@]}" \
    >"$work/$target/log" 2>&1 || status=$?
  echo "$status" >"$work/$target/status"
}

running=0
start=$(date +%s)
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$target" &
  running=$((running + 1))
done
wait || true

failed=0
for target in "${targets[@]}"; do
  status=$(cat "$work/$target/status" 2>/dev/null || echo missing)
  log="$work/$target/log"
  execs=$(grep -a 'stat::number_of_executed_units' "$log" | awk '{print $2}')
  rate=$(grep -a 'stat::average_exec_per_sec' "$log" | awk '{print $2}')
  coverage=$(grep -a -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)
  artifacts=("$work/$target/artifacts"/*)
  if [ "$status" != 0 ] || [ -e "${artifacts[0]}" ]; then
    failed=1
    echo "fuzz $target: FAILED (status $status)"
    grep -a -E -A12 'property broken|ERROR: |runtime error|SUMMARY' "$log" | head -n 60 || tail -n 40 "$log"
    for artifact in "${artifacts[@]}"; do
      [ -e "$artifact" ] || continue
      echo "reproducer ${artifact##*/} ($(stat -c %s "$artifact") bytes):"
      xxd "$artifact" | head -n 64
    done
  else
    echo "fuzz $target: ${execs:-?} runs, ${rate:-?} exec/s, ${coverage:-no coverage line}"
  fi
done
echo "fuzz step: ${#targets[@]} targets in $(($(date +%s) - start)) s"
exit "$failed"
