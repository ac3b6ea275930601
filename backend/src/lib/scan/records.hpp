// The records a scan replies with (ScanResult and what it nests) and the
// Progress of its events, with their compact JSON writers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json_writer.hpp"
#include "scan/keys.hpp"

namespace pellora::scan {

struct CatAgg {
  std::uint64_t size = 0;
  std::uint64_t count = 0;

  void add(std::uint64_t bytes) {
    size += bytes;
    ++count;
  }
  CatAgg& operator+=(const CatAgg& other) {
    size += other.size;
    count += other.count;
    return *this;
  }
  bool operator==(const CatAgg&) const = default;
};

// A file shown among its folder's children, kept compactly: its name lies in
// the folder's `leaf_names` and its path is the folder's path joined with it.
// A tree of a million files then holds each folder's path once and no record
// or allocation of its own per file.
struct FileLeaf {
  std::uint32_t name_at = 0;  // in the folder's leaf_names
  std::uint32_t name_size = 0;
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // seconds, when has_modified
  bool has_modified = false;
  Category category = Category::Other;
};

// A folder (children present), a regular file (category present), or a node
// that names nothing (category present, empty path): the grouping node of a
// folder, or what of it lies beyond the path limit.
struct ScanNode {
  // A folder's children can interleave at most this many nodes and leaves.
  static constexpr std::size_t kMaxInterleaved = 64;

  std::string name;
  std::string path;
  std::uint64_t size = 0;
  std::uint64_t files = 0;
  std::optional<std::uint64_t> modified;
  std::optional<std::vector<ScanNode>> children;
  std::optional<Category> category;
  // A folder's files among its children as leaves: child i is the next leaf
  // when bit i of leaf_mask is set, else the next node of `children`.
  std::vector<FileLeaf> leaves;
  std::string leaf_names;
  std::uint64_t leaf_mask = 0;

  ScanNode() = default;
  ScanNode(ScanNode&&) noexcept = default;
  ScanNode& operator=(ScanNode&&) noexcept = default;
  ScanNode(const ScanNode&) = delete;
  ScanNode& operator=(const ScanNode&) = delete;
  // Trees can be tens of thousands of levels deep: tear them down with a
  // loop, not one stack frame per level.
  ~ScanNode();

  std::size_t child_count() const { return (children ? children->size() : 0) + leaves.size(); }
  bool child_is_leaf(std::size_t i) const { return i < kMaxInterleaved && ((leaf_mask >> i) & 1U) != 0; }
  std::string_view leaf_name(const FileLeaf& leaf) const {
    return std::string_view(leaf_names).substr(leaf.name_at, leaf.name_size);
  }
  // Adds a leaf after the children so far; the caller keeps the folder
  // within kMaxInterleaved children.
  void add_leaf(std::string_view name, std::uint64_t size, std::optional<std::uint64_t> modified, Category category);
};

struct BiggestFile {
  std::string name;
  std::string path;
  std::uint64_t size = 0;
  Category category = Category::Other;
};

struct FolderInfo {
  std::string name;
  std::string path;
  std::uint64_t size = 0;
  std::uint64_t files = 0;
};

struct ExtEntry {
  std::string ext;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
};

struct AgeBucket {
  std::string_view key;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
};

struct QuickWinFile {
  std::string name;
  std::string path;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modified;
};

struct QuickWin {
  std::string_view key;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
  std::vector<QuickWinFile> files;
};

// The files that joined exactly this combination of buckets. A file lies in
// one combination only, so the size of any union of buckets is the sum over
// the combinations that share a bucket with it.
struct QuickWinCombo {
  BucketSet buckets = 0;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
};

struct Progress {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::string path;
};

struct ScanResult {
  ScanNode root;
  std::uint64_t total_size = 0;
  std::uint64_t total_files = 0;
  std::vector<std::pair<Category, CatAgg>> by_category;  // written as an object, in this order
  std::vector<BiggestFile> biggest;
  std::vector<FolderInfo> biggest_folders;
  std::vector<ExtEntry> by_extension;
  std::array<AgeBucket, kAgeCount> by_age{};
  std::vector<QuickWin> quick_wins;
  std::vector<QuickWinCombo> quick_win_combos;  // by bucket set, ascending
};

// A tree; leaves are written as the file nodes they stand for.
void write_json(json::JsonWriter& w, const ScanNode& node);
void write_json(json::JsonWriter& w, const CatAgg& agg);
void write_json(json::JsonWriter& w, const BiggestFile& file);
void write_json(json::JsonWriter& w, const FolderInfo& folder);
void write_json(json::JsonWriter& w, const ExtEntry& ext);
void write_json(json::JsonWriter& w, const AgeBucket& age);
void write_json(json::JsonWriter& w, const QuickWinFile& file);
void write_json(json::JsonWriter& w, const QuickWin& win);
void write_json(json::JsonWriter& w, const QuickWinCombo& combo);
void write_json(json::JsonWriter& w, const Progress& progress);
void write_json(json::JsonWriter& w, const ScanResult& result);

// The reply text, written into one buffer sized for it.
std::string to_json(const ScanResult& result);
// The same text, with the large subtrees written on `threads` threads.
std::string to_json(const ScanResult& result, unsigned threads);

template <class Record>
std::string to_json(const Record& record) {
  json::JsonWriter w;
  write_json(w, record);
  return w.take();
}

}  // namespace pellora::scan
