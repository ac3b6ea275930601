#!/usr/bin/env bash
# Whole-process scan benchmark: `pellora-cmd scan` against du, gdu and ncdu on
# the generated 1M-file home tree, all in one run with a warm cache.
#   bash bench/scan_bench.sh [DATA_DIR] [BUILD_DIR]      # RUNS=5, TREE=t1m
# DATA_DIR (default ~/.local/share/pellora-bench) lies outside the repository;
# the tree is generated there once (under a lock shared with the other
# benchmarks). TREE=t200k measures the small tree instead. BASELINE=PATH to
# another pellora-cmd (an earlier commit's build) times it in the same run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tree.sh"
data=${1:-$(bench_data_dir)}
build=${2:-$here/../build/release}
runs=${RUNS:-5}
tree=${TREE:-t1m}
cmd=$(cd "$build" && pwd)/bin/pellora-cmd
home=$data/$tree/home

[ -x "$cmd" ] || { echo "no $cmd: build first (bash scripts/build.sh $build)" >&2; exit 1; }
ensure_tree "$data/$tree"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
scan_all="$cmd scan '{\"path\":\"$home\"}'"
scan_one="$cmd --threads 1 scan '{\"path\":\"$home\"}'"
baseline=()
if [ -n "${BASELINE:-}" ]; then
  baseline=(-n "baseline all cores" "$BASELINE scan '{\"path\":\"$home\"}'"
            -n "baseline 1 thread" "$BASELINE --threads 1 scan '{\"path\":\"$home\"}'")
fi

echo "== wall time (hyperfine, $runs runs after a warm-up; median)"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$out/h.json" \
  -n "pellora all cores" "$scan_all" \
  -n "pellora 1 thread" "$scan_one" \
  "${baseline[@]}" \
  -n "du -s" "du -s $home" \
  -n "gdu -n -p" "gdu -n -p $home" \
  -n "ncdu -o /dev/null -x" "ncdu -o /dev/null -x $home" > "$out/h.txt"

echo "== CPU and peak memory (/usr/bin/time, one run each)"
measure() {
  local name=$1
  shift
  /usr/bin/time -f "$name|%e|%U|%S|%M" -a -o "$out/time.txt" "$@" > "$out/stdout" 2>/dev/null || true
}
measure "pellora all cores" "$cmd" scan "{\"path\":\"$home\"}"
reply_bytes=$(tail -n 1 "$out/stdout" | wc -c)
measure "pellora 1 thread" "$cmd" --threads 1 scan "{\"path\":\"$home\"}"
if [ -n "${BASELINE:-}" ]; then
  measure "baseline all cores" "$BASELINE" scan "{\"path\":\"$home\"}"
  measure "baseline 1 thread" "$BASELINE" --threads 1 scan "{\"path\":\"$home\"}"
fi
measure "du -s" du -s "$home"
measure "gdu -n -p" gdu -n -p "$home"
measure "ncdu -o /dev/null -x" ncdu -o /dev/null -x "$home"

python3 - "$out/h.json" "$out/time.txt" "$reply_bytes" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
mem = {}
for line in open(sys.argv[2]):
    name, wall, user, sys_, rss = line.strip().split("|")
    mem[name] = (float(user) + float(sys_), int(rss))
print(f"{'tool':24} {'median s':>9} {'cpu s':>7} {'peak MB':>8}")
for name, r in runs.items():
    cpu, rss = mem.get(name, (0.0, 0))
    print(f"{name:24} {r['median']:9.2f} {cpu:7.2f} {rss / 1000:8.1f}")
med = lambda n: runs[n]["median"]
print()
print(f"all cores / gdu wall : {med('pellora all cores') / med('gdu -n -p'):.2f}  (goal <= 0.35)")
print(f"1 thread / du -s wall: {med('pellora 1 thread') / med('du -s'):.2f}  (goal <= 1.00)")
print(f"peak memory / gdu    : {mem['pellora all cores'][1] / mem['gdu -n -p'][1]:.2f}  (goal <= 0.33)")
print(f"reply size           : {int(sys.argv[3]) - 4} bytes")
if "baseline all cores" in runs:
    print(f"all cores / baseline : {med('pellora all cores') / med('baseline all cores'):.2f}")
    print(f"1 thread / baseline  : {med('pellora 1 thread') / med('baseline 1 thread'):.2f}")
PY
