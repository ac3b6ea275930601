#!/usr/bin/env bash
# Duplicate finder against jdupes, rmlint and fdupes on the generated tree's
# dups/ folder: wall time (hyperfine, warm cache, one run so the ratios are
# fair on a shared machine), peak memory (/usr/bin/time), and a check of the
# reply against the generator's ground truth.
#   bench/dupes_bench.sh [BUILD_DIR] [DATA_DIR]
# BUILD_DIR defaults to build/release (built if missing), DATA_DIR to
# ~/.local/share/pellora-bench/t1m (generated once if its manifest is missing;
# a DATA_DIR named t200k gets the small tree).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/tree.sh
build=${1:-build/release}
data=${2:-$(bench_data_dir)/t1m}
runs=${RUNS:-7}
repo=$(pwd)
cmd="$repo/$build/bin/pellora-cmd"
[[ "$build" = /* ]] && cmd="$build/bin/pellora-cmd"
dups="$data/dups"

[ -x "$cmd" ] || bash scripts/build.sh "$build" -DPELLORA_BUILD_SHELL=OFF
for tool in hyperfine jdupes rmlint fdupes; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh)" >&2; exit 1; }
done

# The scanner's benchmarks use the same tree: generated once, under a lock.
ensure_tree "$data"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out"  # rmlint may leave files in its working folder

# Warm the page cache with every byte the tools will read.
find "$dups" -type f -print0 | xargs -0 cat >/dev/null

ours_1="$cmd find_duplicates '{\"path\":\"$dups\",\"minSize\":1}'"
ours_default="$cmd find_duplicates '{\"path\":\"$dups\"}'"
ours_1_thread="$cmd --threads 1 find_duplicates '{\"path\":\"$dups\",\"minSize\":1}'"
jdupes_cmd="jdupes -r -q $dups"
rmlint_cmd="rmlint -T df -o fdupes:/dev/null $dups"
fdupes_cmd="fdupes -r -n -q $dups"

hyperfine --warmup 1 --runs "$runs" --style basic --export-markdown "$out/times.md" --export-json "$out/times.json" \
  -n "pellora minSize 1" "$ours_1" -n "pellora default (1 MiB)" "$ours_default" -n "pellora minSize 1, 1 thread" "$ours_1_thread" \
  -n "jdupes -r -q" "$jdupes_cmd" -n "rmlint (find only)" "$rmlint_cmd" -n "fdupes -r -n -q" "$fdupes_cmd" >/dev/null
cat "$out/times.md"
python3 - "$out/times.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
j = r["jdupes -r -q"]
print()
for name, median in r.items():
    print(f"{name:26s} median {median:7.3f} s   {median / j:5.2f} x jdupes")
PY

echo
echo "Peak RSS (KiB):"
for name in ours_1 ours_default jdupes_cmd rmlint_cmd fdupes_cmd; do
  rss=$( { /usr/bin/time -f "%M" bash -c "${!name} >/dev/null 2>&1"; } 2>&1 | tail -1)
  printf '  %-14s %8s\n' "$name" "$rss"
done

echo
echo "Reply against the manifest (hard links add paths to groups, and may pair a file with its own link):"
eval "$ours_1" | tail -1 | sed 's/^ok //' > "$out/reply.json"
python3 - "$out/reply.json" "$data/manifest.json" <<'PY'
import json, sys
groups = json.load(open(sys.argv[1]))
m = json.load(open(sys.argv[2]))["dups"]
d = m["duplicates"]
links = d["hardlinks_added"]
link_bytes = m["apparent_bytes_per_path"] - m["apparent_bytes_unique_inodes"]
files = sum(len(g["files"]) for g in groups)
redundant = sum(len(g["files"]) - 1 for g in groups)
wasted = sum(g["wasted"] for g in groups)
print(f"  groups {len(groups)} (manifest {d['dup_groups']} + groups made only by a hard link)")
print(f"  redundant files {redundant} (manifest {d['redundant_files']} + {links} links = {d['redundant_files'] + links})")
print(f"  wasted bytes {wasted} (manifest {d['redundant_bytes']} + {link_bytes} = {d['redundant_bytes'] + link_bytes})")
ok = redundant == d["redundant_files"] + links and wasted == d["redundant_bytes"] + link_bytes
print("  OK" if ok else "  MISMATCH")
sys.exit(0 if ok else 1)
PY
