#!/usr/bin/env bash
# The window against its own back end on the generated 1M-file tree: in one
# run, alternating, `pellora-cmd scan` (wall time, peak memory) and a scan
# through the real window (pellora-disk driven like the end-to-end tests: the
# folder chooser, the page's scan call, the storage map drawn), with every
# figure and its ratio to the goal printed at the end.
#   bash bench/window_bench.sh [DATA_DIR] [BUILD_DIR]      # RUNS=3 rounds, TREE=t1m
# DATA_DIR (default ~/.local/share/pellora-bench) lies outside the repository;
# the tree is generated there once (under a lock shared with the other
# benchmarks). TREE=t200k measures the small tree instead.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tree.sh"
data=${1:-$(bench_data_dir)}
build=$(cd "${2:-$here/../build/release}" && pwd)
tree=${TREE:-t1m}
for program in pellora-cmd pellora-disk; do
  [ -x "$build/bin/$program" ] || { echo "no $build/bin/$program: build first (bash scripts/build.sh)" >&2; exit 1; }
done
ensure_tree "$data/$tree"

export PELLORA_BENCH_TREE=$data/$tree/home PELLORA_BENCH_RUNS=${RUNS:-3} PELLORA_CMD=$build/bin/pellora-cmd
export PELLORA_E2E_TIMEOUT=$((300 + 240 * PELLORA_BENCH_RUNS))
bash "$here/../tests/e2e/run.sh" "$build" bench_window.py
