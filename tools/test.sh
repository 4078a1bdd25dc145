#!/usr/bin/env bash
# Builds everything and runs every test; the last line counts the passed and failed tests.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
