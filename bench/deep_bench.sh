#!/usr/bin/env bash
# Scan and duplicate search on a tree whose paths run far past PATH_MAX: a
# chain of 3,000 folders of 250-byte names with 2,000 one-byte files at its
# foot (bench/gen_deep.py). Peak memory, wall time and reply size of each,
# checked against their bounds, and the replies against the generator's
# ground truth: exact totals, no path of PATH_MAX bytes or more, only the
# duplicates whose paths fit.
#   bash bench/deep_bench.sh [DATA_DIR] [BUILD_DIR]
# DATA_DIR defaults to ~/.local/share/pellora-bench (the tree is DATA_DIR/deep,
# made once); BASELINE=PATH to another pellora-cmd measures it too, unchecked.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tree.sh"
data=${1:-$(bench_data_dir)}
build=${2:-$here/../build/release}
cmd=$(cd "$build" && pwd)/bin/pellora-cmd
root=$data/deep/tree
max_peak_mb=256
max_scan_reply=$((16 * 1024 * 1024))
max_dupes_reply=$((4 * 1024 * 1024))

[ -x "$cmd" ] || { echo "no $cmd: build first (bash scripts/build.sh $build)" >&2; exit 1; }
ensure_tree "$data/deep"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One command under /usr/bin/time: its reply in $out/NAME.json, "wall peak_kb" in $out/NAME.time.
measure() {
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$out/$name.time" "$@" > "$out/$name.out" 2>/dev/null || true
  grep '^ok ' "$out/$name.out" | sed 's/^ok //' > "$out/$name.json" || true
}

run_set() {
  local tag=$1 bin=$2
  measure "$tag-scan" "$bin" scan "{\"path\":\"$root\"}"
  measure "$tag-dupes" "$bin" find_duplicates "{\"path\":\"$root\",\"minSize\":1}"
}

run_set now "$cmd"
[ -n "${BASELINE:-}" ] && run_set baseline "$BASELINE"

python3 - "$out" "$data/deep/manifest.json" "$root" "$max_peak_mb" "$max_scan_reply" "$max_dupes_reply" \
  "${BASELINE:+baseline}" <<'PY'
import json, os, sys, threading
# A baseline's reply nests one object per folder: room to read it.
sys.setrecursionlimit(100_000)
threading.stack_size(512 * 1024 * 1024)
out, manifest, root, max_peak_mb, max_scan, max_dupes = sys.argv[1:7]
tags = ["now"] + [t for t in sys.argv[7:] if t]
m = json.load(open(manifest))
max_peak_mb, max_scan, max_dupes = int(max_peak_mb), int(max_scan), int(max_dupes)
PATH_MAX = 4096

def paths(value, found):
    if isinstance(value, dict):
        for k, v in value.items():
            if k == "path" and isinstance(v, str):
                found.append(v)
            paths(v, found)
    elif isinstance(value, list):
        for v in value:
            paths(v, found)
    return found

def report():
    failed = False
    print(f"tree: {m['folders']:,} folders, foot path {m['footPathBytes']:,} bytes, "
          f"{m['totalFiles']:,} files, {m['totalSize']:,} bytes")
    print(f"{'run':20} {'wall s':>7} {'peak MB':>8} {'reply bytes':>14}  check")
    for tag in tags:
        for what in ("scan", "dupes"):
            name = f"{tag}-{what}"
            wall, peak_kb = open(f"{out}/{name}.time").read().split()[-2:]
            reply = open(f"{out}/{name}.json", "rb").read().rstrip(b"\n")
            peak_mb = int(peak_kb) / 1000
            notes = []
            if not reply:
                notes.append("no reply")
            else:
                r = json.loads(reply)
                long_paths = [p for p in paths(r, []) if len(p.encode()) >= PATH_MAX]
                if long_paths:
                    notes.append(f"{len(long_paths)} paths of PATH_MAX or more")
                if what == "scan":
                    if (r["totalFiles"], r["totalSize"]) != (m["totalFiles"], m["totalSize"]):
                        notes.append(f"totals {r['totalFiles']} / {r['totalSize']}")
                    if (r["root"]["files"], r["root"]["size"]) != (m["totalFiles"], m["totalSize"]):
                        notes.append("root totals")
                else:
                    got = sorted(sorted(os.path.relpath(f["path"], root) for f in g["files"]) for g in r)
                    if got != sorted(m["dupGroups"]):
                        notes.append(f"{len(got)} groups, not the manifest's {len(m['dupGroups'])}")
            bound = max_scan if what == "scan" else max_dupes
            if peak_mb > max_peak_mb:
                notes.append(f"peak over {max_peak_mb} MB")
            if len(reply) > bound:
                notes.append(f"reply over {bound:,} bytes")
            if tag == "now" and notes:
                failed = True
            print(f"{name:20} {float(wall):7.2f} {peak_mb:8.1f} {len(reply):14,}  {'; '.join(notes) or 'OK'}")

    return failed

result = []
t = threading.Thread(target=lambda: result.append(report()))
t.start()
t.join()
sys.exit(1 if not result or result[0] else 0)
PY
