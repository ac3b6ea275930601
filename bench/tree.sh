# Sourced by the benchmarks: the generated 1M-file tree, made once outside the
# repository under a lock the benchmarks share.
#   ensure_tree TREE_DIR      (TREE_DIR/home is the tree, TREE_DIR/dups the duplicates)
ensure_tree() {
  local tree=$1
  local gen=${GEN_TREE:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../../shared/bench/gen_tree.py}
  mkdir -p "$(dirname "$tree")"
  (
    flock 9
    if [ ! -f "$tree/manifest.json" ]; then
      rm -rf "$tree"
      python3 "$gen" "$tree" --files 1000000 --dup-files 20000
    fi
  ) 9>"$(dirname "$tree")/.gen.lock"
}
