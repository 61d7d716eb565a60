#!/usr/bin/env bash
# Builds the game in Release and starts it from the repository root, so that
# Assets/ is the asset folder. Extra arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUELLMOOR_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target quellmoor
cd "$root"
exec "$root/build/release/quellmoor" "$@"
