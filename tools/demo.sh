#!/usr/bin/env bash
# Builds the program and starts it in demo/, beside a sample advert and settings file.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
mkdir -p demo
cp -n docs/sample/aldoran.add docs/sample/aldoran.ini demo/ 2>/dev/null || true
cd demo
exec ../build/aldoran
