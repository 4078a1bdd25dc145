#!/usr/bin/env bash
# Builds everything with g++ (and checks that clang builds it warning-free too), then runs every
# test; the last line counts the passed and failed tests.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build-clang -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DALDORAN_WERROR=ON >/dev/null
cmake --build build-clang
cmake -S . -B build -G Ninja -DALDORAN_WERROR=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j"$(nproc)"
