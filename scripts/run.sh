#!/usr/bin/env bash
# Installs what the program needs and is missing, builds the release program
# (build/release) and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAZAR_TESTS=OFF -DRAZAR_BENCH=OFF
cmake --build "$root/build/release" -j"$(nproc)"
exec "$root/build/release/bin/razar" "$@"
