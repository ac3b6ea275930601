# Sourced by the benchmarks: the generated trees, made once outside the
# repository (they hold up to 1.1M inodes and 7.6 GB) under a lock the
# benchmarks share, by the generator beside this file, so every clone measures
# the same tree.
#   bench_data_dir            where the trees live by default
#   ensure_tree TREE_DIR      (TREE_DIR/home is the tree, TREE_DIR/dups the duplicates)
# TREE_DIR's name picks the tree: t1m (1M files, 20,000 under dups/), t200k
# (200,000 files, 3,000 under dups/, no large duplicates) or deep (a chain of
# folders far past PATH_MAX, by gen_deep.py, in TREE_DIR/tree).

bench_data_dir() {
  # Not under a cache or temporary folder: the scan would file every path there
  # as a temporary file, which is not the tree being measured.
  echo "${XDG_DATA_HOME:-$HOME/.local/share}/pellora-bench"
}

ensure_tree() {
  local tree=$1
  local here gen
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  gen=$here/gen_tree.py
  local size
  case $(basename "$tree") in
    t1m) size=(--files 1000000 --dup-files 20000) ;;
    t200k) size=(--files 200000 --dup-files 3000 --no-large) ;;
    deep) gen=$here/gen_deep.py size=() ;;
    *) echo "no tree named $(basename "$tree"): t1m, t200k or deep" >&2; return 1 ;;
  esac
  mkdir -p "$(dirname "$tree")"
  (
    flock 9
    if [ ! -f "$tree/manifest.json" ]; then
      rm -rf "$tree"
      python3 "$gen" "$tree" "${size[@]}"
    fi
  ) 9>"$(dirname "$tree")/.gen.lock"
}
