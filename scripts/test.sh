#!/usr/bin/env bash
# Builds both word widths and runs every test: natively for 64 bits, under qemu-i386 for 32.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
status=0
for preset in default m32; do
  echo "== ${preset}"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" || status=1
done
exit $status
