#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/) and writes bench/RESULTS.md.
#   bench/run.sh [--runs N]     N runs of each side, 20 unless told, at least 15
#   bench/run.sh --only handovers ...   only these sections (startup, scaled, moves,
#                               datafile, activation, readers, lock, handovers); the others
#                               stay as RESULTS.md has them
# Needs valgrind, Xvfb, openbox, xprop (x11-utils), xrdb (x11-xserver-utils) and xdotool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-bench" --target startup_game startup_floor startup_empty moves_game \
    handover moves_floor datafile readers
python3 "$root/bench/bench.py" "$root/build-bench/bench" --command "bench/run.sh $*" "$@"
echo "Written: $root/bench/RESULTS.md"
