#!/usr/bin/env bash
# Builds and runs every test: both word widths (32 bits under qemu-i386), the whole 64-bit suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the concurrency test under
# ThreadSanitizer. `scripts/test.sh asan tsan` runs only the presets named.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
presets=("$@")
((${#presets[@]})) || presets=(default m32 asan tsan)
jobs=$(nproc)
status=0
for preset in "${presets[@]}"; do
  echo "== ${preset}"
  start=$SECONDS
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" --parallel "$jobs" || status=1
  echo "== ${preset}: $((SECONDS - start)) s"
done
exit $status
