#include "scan/records.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "scan/paths.hpp"

namespace pellora::scan {

ScanNode::~ScanNode() {
  if (!children || children->empty()) return;
  // Whole child lists are taken over, level by level; a list is freed once
  // none of its nodes holds children any more, so nothing recurses.
  std::vector<std::vector<ScanNode>> pending;
  pending.push_back(std::move(*children));
  while (!pending.empty()) {
    std::vector<ScanNode> level = std::move(pending.back());
    pending.pop_back();
    for (ScanNode& node : level) {
      if (node.children && !node.children->empty()) pending.push_back(std::move(*node.children));
    }
  }
}

void ScanNode::add_leaf(std::string_view leaf_name, std::uint64_t leaf_size, std::optional<std::uint64_t> leaf_modified,
                        Category leaf_category) {
  if (!children) children.emplace();
  leaf_mask |= std::uint64_t{1} << child_count();
  leaves.push_back({static_cast<std::uint32_t>(leaf_names.size()), static_cast<std::uint32_t>(leaf_name.size()),
                    leaf_size, leaf_modified.value_or(0), leaf_modified.has_value(), leaf_category});
  leaf_names.append(leaf_name);
}

namespace {

// The fields before `children`; the caller closes the object.
void write_node_head(json::JsonWriter& w, const ScanNode& node) {
  w.begin_object();
  w.key("name").string(node.name);
  w.key("path").string(node.path);
  w.key("size").u64(node.size);
  w.key("files").u64(node.files);
  if (node.modified) w.key("modified").u64(*node.modified);
}

void write_node_tail(json::JsonWriter& w, const ScanNode& node) {
  if (node.category) w.key("category").string(category_key(*node.category));
  w.end_object();
}

// The folder's path as the start of a JSON string, with the separator its
// entries get: every leaf's quoted path begins with it.
void quote_leaf_prefix(const ScanNode& folder, std::string& prefix) {
  prefix.clear();
  if (folder.leaves.empty()) return;
  json::append_quoted(prefix, folder.path);
  prefix.pop_back();
  prefix.append(separator_after(folder.path));
}

// A leaf as the file node it stands for. `prefix` is the folder's
// quote_leaf_prefix; `scratch` is reused.
void write_leaf(json::JsonWriter& w, const ScanNode& folder, std::string_view prefix, const FileLeaf& leaf,
                std::string& scratch) {
  // The name quoted once serves as the name and as the end of the path.
  scratch.assign(prefix);
  json::append_quoted(scratch, folder.leaf_name(leaf));
  const std::string_view quoted_name = std::string_view(scratch).substr(prefix.size());
  w.begin_object();
  w.key("name").raw(quoted_name);
  scratch.erase(prefix.size(), 1);  // the quote opening the name
  w.key("path").raw(scratch);
  w.key("size").u64(leaf.size);
  w.key("files").u64(1);
  if (leaf.has_modified) w.key("modified").u64(leaf.modified);
  w.key("category").string(category_key(leaf.category));
  w.end_object();
}

// Walks a folder's children in their order, nodes and leaves interleaved.
class ChildCursor {
 public:
  explicit ChildCursor(const ScanNode& folder) : folder_(&folder) {}
  bool done() const { return next_ == folder_->child_count(); }
  bool at_leaf() const { return folder_->child_is_leaf(next_); }
  const FileLeaf& take_leaf() {
    ++next_;
    return folder_->leaves[leaf_++];
  }
  const ScanNode& take_node() {
    ++next_;
    return (*folder_->children)[node_++];
  }
  const ScanNode& folder() const { return *folder_; }

 private:
  const ScanNode* folder_;
  std::size_t next_ = 0;
  std::size_t node_ = 0;
  std::size_t leaf_ = 0;
};

// Texts reused from node to node while a tree is written.
struct TreeScratch {
  std::string leaf;
  std::vector<std::string> prefixes;  // per depth: quote_leaf_prefix of the open folder
};

void write_tree(json::JsonWriter& w, const ScanNode& root, TreeScratch& scratch) {
  // Iterative: a deep tree must not cost one stack frame per level.
  std::vector<ChildCursor> stack;
  auto open_folder = [&](const ScanNode& folder) {
    w.key("children").begin_array();
    if (scratch.prefixes.size() <= stack.size()) scratch.prefixes.resize(stack.size() + 1);
    quote_leaf_prefix(folder, scratch.prefixes[stack.size()]);
    stack.emplace_back(folder);
  };
  write_node_head(w, root);
  if (!root.children) {
    write_node_tail(w, root);
    return;
  }
  open_folder(root);
  while (!stack.empty()) {
    ChildCursor& top = stack.back();
    if (top.done()) {
      w.end_array();
      write_node_tail(w, top.folder());
      stack.pop_back();
      continue;
    }
    if (top.at_leaf()) {
      write_leaf(w, top.folder(), scratch.prefixes[stack.size() - 1], top.take_leaf(), scratch.leaf);
      continue;
    }
    const ScanNode& child = top.take_node();
    write_node_head(w, child);
    if (child.children) {
      open_folder(child);
    } else {
      write_node_tail(w, child);
    }
  }
}

}  // namespace

void write_json(json::JsonWriter& w, const ScanNode& root) {
  TreeScratch scratch;
  write_tree(w, root, scratch);
}

void write_json(json::JsonWriter& w, const CatAgg& agg) {
  w.begin_object().key("size").u64(agg.size).key("count").u64(agg.count).end_object();
}

void write_json(json::JsonWriter& w, const BiggestFile& file) {
  w.begin_object();
  w.key("name").string(file.name);
  w.key("path").string(file.path);
  w.key("size").u64(file.size);
  w.key("category").string(category_key(file.category));
  w.end_object();
}

void write_json(json::JsonWriter& w, const FolderInfo& folder) {
  w.begin_object();
  w.key("name").string(folder.name);
  w.key("path").string(folder.path);
  w.key("size").u64(folder.size);
  w.key("files").u64(folder.files);
  w.end_object();
}

void write_json(json::JsonWriter& w, const ExtEntry& ext) {
  w.begin_object().key("ext").string(ext.ext).key("size").u64(ext.size).key("count").u64(ext.count).end_object();
}

void write_json(json::JsonWriter& w, const AgeBucket& age) {
  w.begin_object().key("key").string(age.key).key("size").u64(age.size).key("count").u64(age.count).end_object();
}

void write_json(json::JsonWriter& w, const QuickWinFile& file) {
  w.begin_object();
  w.key("name").string(file.name);
  w.key("path").string(file.path);
  w.key("size").u64(file.size);
  w.key("modified");
  if (file.modified) {
    w.u64(*file.modified);
  } else {
    w.null();
  }
  w.end_object();
}

void write_json(json::JsonWriter& w, const QuickWin& win) {
  w.begin_object();
  w.key("key").string(win.key);
  w.key("size").u64(win.size);
  w.key("count").u64(win.count);
  w.key("files").begin_array();
  for (const QuickWinFile& file : win.files) write_json(w, file);
  w.end_array();
  w.end_object();
}

void write_json(json::JsonWriter& w, const QuickWinCombo& combo) {
  w.begin_object();
  w.key("keys").begin_array();
  for (std::size_t i = 0; i < kBucketCount; ++i) {
    if (combo.buckets & bucket_bit(static_cast<Bucket>(i))) w.string(kBucketKeys[i]);
  }
  w.end_array();
  w.key("size").u64(combo.size);
  w.key("count").u64(combo.count);
  w.end_object();
}

void write_json(json::JsonWriter& w, const Progress& progress) {
  w.begin_object();
  w.key("files").u64(progress.files);
  w.key("bytes").u64(progress.bytes);
  w.key("path").string(progress.path);
  w.end_object();
}

namespace {

template <class List>
void write_list(json::JsonWriter& w, std::string_view key, const List& list) {
  w.key(key).begin_array();
  for (const auto& item : list) write_json(w, item);
  w.end_array();
}

void write_rest(json::JsonWriter& w, const ScanResult& result) {
  w.key("totalSize").u64(result.total_size);
  w.key("totalFiles").u64(result.total_files);
  w.key("byCategory").begin_object();
  for (const auto& [category, agg] : result.by_category) {
    w.key(category_key(category));
    write_json(w, agg);
  }
  w.end_object();
  write_list(w, "biggest", result.biggest);
  write_list(w, "biggestFolders", result.biggest_folders);
  write_list(w, "byExtension", result.by_extension);
  write_list(w, "byAge", result.by_age);
  write_list(w, "quickWins", result.quick_wins);
  write_list(w, "quickWinCombos", result.quick_win_combos);
  w.end_object();
}

// Folders this deep are written as separate pieces, in parallel; above them
// the tree is written around the pieces. A fixed depth keeps it a few levels
// of recursion at most.
constexpr int kPieceDepth = 3;

void collect_pieces(const ScanNode& node, int depth, std::vector<const ScanNode*>& pieces) {
  if (!node.children) return;
  if (depth == kPieceDepth) {
    pieces.push_back(&node);
    return;
  }
  for (const ScanNode& child : *node.children) collect_pieces(child, depth + 1, pieces);
}

std::size_t digits(std::uint64_t v) {
  std::size_t n = 1;
  for (; v >= 10; v /= 10) ++n;
  return n;
}

// The exact length of a subtree's JSON, so pieces can be written straight
// into their place in the reply.
std::size_t json_size(const ScanNode& root) {
  std::size_t total = 0;
  std::vector<const ScanNode*> pending{&root};
  while (!pending.empty()) {
    const ScanNode& node = *pending.back();
    pending.pop_back();
    const std::size_t path_size = json::quoted_size(node.path);
    total += 8 + json::quoted_size(node.name) + 8 + path_size + 8 + digits(node.size) + 9 + digits(node.files) + 1;
    if (node.modified) total += 12 + digits(*node.modified);
    if (node.category) total += 12 + json::quoted_size(category_key(*node.category));
    if (!node.children) continue;
    const std::size_t count = node.child_count();
    total += 13 + 1 + (count == 0 ? 0 : count - 1);
    // A leaf's path: both quoted texts bring their two quotes, the joined one has two.
    const std::size_t joined_base = path_size + separator_after(node.path).size() - 2;
    for (const FileLeaf& leaf : node.leaves) {
      const std::size_t name_size = json::quoted_size(node.leaf_name(leaf));
      total += 8 + name_size + 8 + joined_base + name_size + 8 + digits(leaf.size) + 9 + 1 + 1;
      if (leaf.has_modified) total += 12 + digits(leaf.modified);
      total += 12 + json::quoted_size(category_key(leaf.category));
    }
    for (const ScanNode& child : *node.children) pending.push_back(&child);
  }
  return total;
}

// Writes the levels above the pieces; each piece leaves a gap whose position
// in `upper` is recorded.
void write_around_pieces(json::JsonWriter& w, const ScanNode& node, int depth, std::vector<std::size_t>& gaps,
                         TreeScratch& scratch) {
  if (!node.children) {
    write_tree(w, node, scratch);
    return;
  }
  if (depth == kPieceDepth) {
    w.raw("");
    gaps.push_back(w.str().size());
    return;
  }
  write_node_head(w, node);
  w.key("children").begin_array();
  std::string prefix;
  quote_leaf_prefix(node, prefix);
  for (ChildCursor cursor(node); !cursor.done();) {
    if (cursor.at_leaf()) {
      write_leaf(w, node, prefix, cursor.take_leaf(), scratch.leaf);
    } else {
      write_around_pieces(w, cursor.take_node(), depth + 1, gaps, scratch);
    }
  }
  w.end_array();
  write_node_tail(w, node);
}

// The reply of a large scan is tens of megabytes written once: backing it with
// huge pages spares the kernel a page fault per 4 KiB. Only a hint.
void advise_huge_pages(char* buf, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(2 * 1024 * 1024);
  const auto begin = (reinterpret_cast<std::uintptr_t>(buf) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(buf) + size) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Runs work(i, buffer) for every i below n on up to `threads` threads; each
// thread hands its own reusable text buffer to every call it makes.
template <class Work>
void run_on_threads(std::size_t n, unsigned threads, Work work) {
  std::atomic<std::size_t> next{0};
  auto loop = [&] {
    std::string buffer;
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) work(i, buffer);
  };
  std::vector<std::jthread> helpers;
  for (unsigned t = 1; t < threads && t < n; ++t) helpers.emplace_back(loop);
  loop();
}

}  // namespace

std::string to_json(const ScanResult& result) { return to_json(result, 1); }

std::string to_json(const ScanResult& result, unsigned threads) {
  if (threads <= 1) {
    // One thread writes the text in one pass, into a buffer sized for it:
    // there are no pieces to copy into place.
    std::string buffer;
    buffer.reserve(json_size(result.root) + 512 * 1024);
    advise_huge_pages(buffer.data(), buffer.capacity());
    json::JsonWriter w(std::move(buffer));
    write_json(w, result);
    return w.take();
  }
  std::vector<const ScanNode*> folders;
  collect_pieces(result.root, 0, folders);
  std::vector<std::size_t> sizes(folders.size());
  run_on_threads(folders.size(), threads, [&](std::size_t i, std::string&) { sizes[i] = json_size(*folders[i]); });

  // The levels above the pieces: a small part of the text.
  json::JsonWriter w(512 * 1024);
  w.begin_object();
  w.key("root");
  std::vector<std::size_t> gaps;
  TreeScratch scratch;
  write_around_pieces(w, result.root, 0, gaps, scratch);
  write_rest(w, result);
  const std::string upper = w.take();

  std::size_t total = upper.size();
  for (const std::size_t size : sizes) total += size;
  std::string out;
  out.resize_and_overwrite(total, [&](char* buf, std::size_t) {
    advise_huge_pages(buf, total);
    // Where each piece lands: the text above it plus the pieces before it.
    // The text of the upper levels before piece i is upper[gaps[i-1], gaps[i])
    // and lands right before it; it is copied by the thread writing the
    // piece, so the first touches of the buffer's pages (page faults) are
    // spread over the threads too.
    std::vector<std::size_t> at(folders.size());
    std::size_t to = 0;
    for (std::size_t i = 0; i < folders.size(); ++i) {
      to += gaps[i] - (i == 0 ? 0 : gaps[i - 1]);
      at[i] = to;
      to += sizes[i];
    }
    const std::size_t tail_from = folders.empty() ? 0 : gaps.back();
    std::memcpy(buf + to, upper.data() + tail_from, upper.size() - tail_from);
    // Each piece is written and copied into its place by whichever thread
    // takes it. A thread writes all its pieces into one buffer: fresh memory
    // costs a page fault per 4 KiB, reused memory none.
    // Largest first: a thread's first piece sizes its buffer for all the
    // others, and the long pieces do not end up last on one thread.
    std::vector<std::size_t> order(folders.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    run_on_threads(folders.size(), threads, [&](std::size_t k, std::string& buffer) {
      const std::size_t i = order[k];
      const std::size_t text_from = i == 0 ? 0 : gaps[i - 1];
      std::memcpy(buf + at[i] - (gaps[i] - text_from), upper.data() + text_from, gaps[i] - text_from);
      if (buffer.capacity() < sizes[i]) {
        buffer.clear();
        buffer.reserve(sizes[i]);
      }
      json::JsonWriter piece(std::move(buffer));
      write_json(piece, *folders[i]);
      buffer = piece.take();
      if (buffer.size() != sizes[i]) throw std::logic_error("reply piece size mismatch");
      std::memcpy(buf + at[i], buffer.data(), sizes[i]);
    });
    return total;
  });
  return out;
}

void write_json(json::JsonWriter& w, const ScanResult& result) {
  w.begin_object();
  w.key("root");
  write_json(w, result.root);
  write_rest(w, result);
}

}  // namespace pellora::scan
