#!/usr/bin/env bash
# Configures and builds into build/ (the tests and benchmarks included).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build
