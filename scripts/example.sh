#!/usr/bin/env bash
# Builds everything (both word widths) and runs the example program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
cmake --preset m32 >/dev/null
cmake --build --preset m32
./build/bin/yla_example
