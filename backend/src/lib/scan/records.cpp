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
  std::vector<ScanNode> pending = std::move(*children);
  children.reset();
  while (!pending.empty()) {
    ScanNode node = std::move(pending.back());
    pending.pop_back();
    if (node.children) {
      for (ScanNode& child : *node.children) pending.push_back(std::move(child));
      node.children->clear();  // only moved-from shells: no recursion
    }
  }
}

namespace {

// The fields before `children`; the caller closes the object. `parent` (may
// be null) lends its path to a node that takes it from there; `scratch` is
// reused for the joined path.
void write_node_head(json::JsonWriter& w, const ScanNode& node, const ScanNode* parent, std::string& scratch) {
  w.begin_object();
  w.key("name").string(node.name);
  if (node.path_from_parent && parent != nullptr) {
    scratch.assign(parent->path).append(separator_after(parent->path)).append(node.name);
    w.key("path").string(scratch);
  } else {
    w.key("path").string(node.path);
  }
  w.key("size").u64(node.size);
  w.key("files").u64(node.files);
  if (node.modified) w.key("modified").u64(*node.modified);
}

void write_node_tail(json::JsonWriter& w, const ScanNode& node) {
  if (node.category) w.key("category").string(category_key(*node.category));
  w.end_object();
}

}  // namespace

std::string path_of(const ScanNode& node, std::string_view parent_path) {
  return node.path_from_parent ? join_path(parent_path, node.name) : node.path;
}

namespace {

void write_tree(json::JsonWriter& w, const ScanNode& root, const ScanNode* parent, std::string& scratch) {
  // Iterative: a deep tree must not cost one stack frame per level.
  struct Frame {
    const ScanNode* node;
    std::size_t next_child;
  };
  std::vector<Frame> stack;
  write_node_head(w, root, parent, scratch);
  if (!root.children) {
    write_node_tail(w, root);
    return;
  }
  w.key("children").begin_array();
  stack.push_back({&root, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    const std::vector<ScanNode>& kids = *top.node->children;
    if (top.next_child == kids.size()) {
      w.end_array();
      write_node_tail(w, *top.node);
      stack.pop_back();
      continue;
    }
    const ScanNode& child = kids[top.next_child++];
    write_node_head(w, child, top.node, scratch);
    if (child.children) {
      w.key("children").begin_array();
      stack.push_back({&child, 0});
    } else {
      write_node_tail(w, child);
    }
  }
}

}  // namespace

void write_json(json::JsonWriter& w, const ScanNode& root) {
  std::string scratch;
  write_tree(w, root, nullptr, scratch);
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

}  // namespace

namespace {

// Roughly the length of the tree's JSON, so the reply is written into one
// allocation instead of being copied at every doubling.
std::size_t json_size_hint(const ScanNode& root) {
  std::size_t total = 0;
  std::vector<const ScanNode*> pending{&root};
  while (!pending.empty()) {
    const ScanNode* node = pending.back();
    pending.pop_back();
    total += node->name.size() + node->path.size() + 96;
    if (node->children) {
      for (const ScanNode& child : *node->children) {
        if (child.path_from_parent) total += node->path.size() + 1;
        pending.push_back(&child);
      }
    }
  }
  return total;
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
  w.end_object();
}

// Folders this deep are written as separate pieces, in parallel; above them
// the tree is written around the pieces. A fixed depth keeps it a few levels
// of recursion at most.
constexpr int kPieceDepth = 3;

void collect_pieces(ScanNode& node, int depth, std::vector<ScanNode*>& pieces) {
  if (!node.children) return;
  if (depth == kPieceDepth) {
    pieces.push_back(&node);
    return;
  }
  for (ScanNode& child : *node.children) collect_pieces(child, depth + 1, pieces);
}

std::size_t quoted_size(std::string_view text) {
  std::size_t n = 2 + text.size();
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f') {
      n += 1;
    } else if (c < 0x20) {
      n += 5;
    }
  }
  return n;
}

std::size_t digits(std::uint64_t v) {
  std::size_t n = 1;
  for (; v >= 10; v /= 10) ++n;
  return n;
}

// The exact length of a subtree's JSON, so pieces can be written straight
// into their place in the reply.
// `root` is written as a child of a folder (not as a lone node): a root
// marked path_from_parent is measured with `parent_path`.
std::size_t json_size(const ScanNode& root, std::string_view parent_path) {
  struct Pending {
    const ScanNode* node;
    std::size_t path_size;  // the quoted size of its path
  };
  auto joined_size = [](std::string_view parent, std::size_t parent_quoted, const ScanNode& node) {
    // Both quoted texts bring their two quotes; the joined text has two.
    return node.path_from_parent ? parent_quoted + separator_after(parent).size() + quoted_size(node.name) - 2
                                 : quoted_size(node.path);
  };
  std::size_t total = 0;
  std::vector<Pending> pending{{&root, joined_size(parent_path, quoted_size(parent_path), root)}};
  while (!pending.empty()) {
    const auto [at, path_size] = pending.back();
    const ScanNode& node = *at;
    pending.pop_back();
    total += 8 + quoted_size(node.name) + 8 + path_size + 8 + digits(node.size) + 9 + digits(node.files) + 1;
    if (node.modified) total += 12 + digits(*node.modified);
    if (node.category) total += 12 + quoted_size(category_key(*node.category));
    if (node.children) {
      total += 13 + 1 + (node.children->empty() ? 0 : node.children->size() - 1);
      const std::size_t own_quoted = quoted_size(node.path);
      for (const ScanNode& child : *node.children) pending.push_back({&child, joined_size(node.path, own_quoted, child)});
    }
  }
  return total;
}

// Writes the levels above the pieces; each piece leaves a gap whose position
// in `upper` is recorded.
void write_around_pieces(json::JsonWriter& w, const ScanNode& node, const ScanNode* parent, int depth,
                         std::vector<std::size_t>& gaps, std::string& scratch) {
  if (!node.children) {
    write_tree(w, node, parent, scratch);
    return;
  }
  if (depth == kPieceDepth) {
    w.raw("");
    gaps.push_back(w.str().size());
    return;
  }
  write_node_head(w, node, parent, scratch);
  w.key("children").begin_array();
  for (const ScanNode& child : *node.children) write_around_pieces(w, child, &node, depth + 1, gaps, scratch);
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

std::string to_json(const ScanResult& result) {
  json::JsonWriter w(json_size_hint(result.root) + 512 * 1024);
  write_json(w, result);
  return w.take();
}

std::string to_json(ScanResult&& result, unsigned threads) {
  std::vector<ScanNode*> folders;
  collect_pieces(result.root, 0, folders);
  std::vector<std::size_t> sizes(folders.size());
  run_on_threads(folders.size(), threads, [&](std::size_t i, std::string&) { sizes[i] = json_size(*folders[i], {}); });

  json::JsonWriter w(json_size_hint(result.root) / 4 + 512 * 1024);
  w.begin_object();
  w.key("root");
  std::vector<std::size_t> gaps;
  std::string scratch;
  write_around_pieces(w, result.root, nullptr, 0, gaps, scratch);
  write_rest(w, result);
  const std::string upper = w.take();

  std::size_t total = upper.size();
  for (const std::size_t size : sizes) total += size;
  std::string out;
  out.resize_and_overwrite(total, [&](char* buf, std::size_t) {
    advise_huge_pages(buf, total);
    // Where each piece lands: the text above it plus the pieces before it.
    std::vector<std::size_t> at(folders.size());
    std::size_t from = 0;
    std::size_t to = 0;
    for (std::size_t i = 0; i < folders.size(); ++i) {
      std::memcpy(buf + to, upper.data() + from, gaps[i] - from);
      to += gaps[i] - from;
      from = gaps[i];
      at[i] = to;
      to += sizes[i];
    }
    std::memcpy(buf + to, upper.data() + from, upper.size() - from);
    // Each piece is written, copied into its place and its subtree freed by
    // whichever thread takes it. A thread writes all its pieces into one
    // buffer: fresh memory costs a page fault per 4 KiB, reused memory none.
    // Largest first: a thread's first piece sizes its buffer for all the
    // others, and the long pieces do not end up last on one thread.
    std::vector<std::size_t> order(folders.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    run_on_threads(folders.size(), threads, [&](std::size_t k, std::string& buffer) {
      const std::size_t i = order[k];
      if (buffer.capacity() < sizes[i]) {
        buffer.clear();
        buffer.reserve(sizes[i]);
      }
      json::JsonWriter piece(std::move(buffer));
      write_json(piece, *folders[i]);
      buffer = piece.take();
      if (buffer.size() != sizes[i]) throw std::logic_error("reply piece size mismatch");
      std::memcpy(buf + at[i], buffer.data(), sizes[i]);
      std::vector<ScanNode>().swap(*folders[i]->children);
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
