#include "scan/records.hpp"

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

}  // namespace

void write_json(json::JsonWriter& w, const ScanNode& root) {
  // Iterative: a deep tree must not cost one stack frame per level.
  struct Frame {
    const ScanNode* node;
    std::size_t next_child;
  };
  std::vector<Frame> stack;
  write_node_head(w, root);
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
    write_node_head(w, child);
    if (child.children) {
      w.key("children").begin_array();
      stack.push_back({&child, 0});
    } else {
      write_node_tail(w, child);
    }
  }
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
      for (const ScanNode& child : *node->children) pending.push_back(&child);
    }
  }
  return total;
}

}  // namespace

std::string to_json(const ScanResult& result) {
  json::JsonWriter w(json_size_hint(result.root) + 512 * 1024);
  write_json(w, result);
  return w.take();
}

void write_json(json::JsonWriter& w, const ScanResult& result) {
  w.begin_object();
  w.key("root");
  write_json(w, result.root);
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

}  // namespace pellora::scan
