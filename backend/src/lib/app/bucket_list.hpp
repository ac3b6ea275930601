// The listed files of one quick-win bucket, stored as folder groups: a group
// holds its folder's path text once and its files' names packed in one text,
// so a list costs a few allocations per folder instead of one per file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::app {

struct BucketFile {
  std::string path;
  std::uint64_t size = 0;

  bool operator==(const BucketFile&) const = default;
};

// Files of one folder, in the order they were added; every path is the
// group's prefix followed by the file's name.
class BucketGroup {
 public:
  explicit BucketGroup(std::string_view prefix) : prefix_size_(static_cast<std::uint32_t>(prefix.size())) {
    text_.reserve(prefix.size() + kNamesReserved);
    text_.append(prefix);
  }

  // Offsets into the text are 32-bit: a name that would end past that limit
  // goes to a new group.
  bool fits(std::string_view name) const {
    return text_.size() + name.size() <= std::numeric_limits<std::uint32_t>::max();
  }

  void add(std::string_view name, std::uint64_t size, std::optional<std::uint64_t> modified) {
    if (files_.empty()) files_.reserve(kFilesReserved);
    text_.append(name);
    files_.push_back({size, modified.value_or(0), static_cast<std::uint32_t>(text_.size()), modified.has_value()});
  }

  std::size_t size() const { return files_.size(); }
  std::string_view prefix() const { return std::string_view(text_).substr(0, prefix_size_); }
  std::string_view name(std::size_t i) const {
    const std::uint32_t start = i == 0 ? prefix_size_ : files_[i - 1].name_end;
    return std::string_view(text_).substr(start, files_[i].name_end - start);
  }
  std::string path(std::size_t i) const {
    const std::string_view n = name(i);
    std::string p;
    p.reserve(prefix_size_ + n.size());
    p.append(prefix()).append(n);
    return p;
  }
  std::uint64_t file_size(std::size_t i) const { return files_[i].size; }
  std::optional<std::uint64_t> modified(std::size_t i) const {
    return files_[i].has_modified ? std::optional<std::uint64_t>(files_[i].modified) : std::nullopt;
  }

  // Keeps the first `n` files.
  void truncate(std::size_t n) {
    if (n >= files_.size()) return;
    files_.resize(n);
    text_.resize(n == 0 ? prefix_size_ : files_[n - 1].name_end);
  }

 private:
  // Most folders add a few files to a bucket; starting there saves the first
  // regrowths.
  static constexpr std::size_t kFilesReserved = 4;
  static constexpr std::size_t kNamesReserved = 64;

  struct File {
    std::uint64_t size;
    std::uint64_t modified;
    std::uint32_t name_end;  // in text_; the name starts where the previous one ends
    bool has_modified;
  };

  std::string text_;  // the prefix, then the names back to back
  std::uint32_t prefix_size_;
  std::vector<File> files_;
};

// A bucket's list in walk order. Lists of sibling parts join in constant time.
class BucketList {
 public:
  bool empty() const { return files_ == 0; }
  std::size_t size() const { return files_; }  // files, not groups
  const std::list<BucketGroup>& groups() const { return groups_; }

  void start_group(std::string_view prefix) { groups_.emplace_back(prefix); }
  BucketGroup& last_group() { return groups_.back(); }
  // Into the last group.
  void add(std::string_view name, std::uint64_t size, std::optional<std::uint64_t> modified) {
    groups_.back().add(name, size, modified);
    ++files_;
  }

  void append(BucketList&& later) {
    groups_.splice(groups_.end(), later.groups_);
    files_ += later.files_;
    later.files_ = 0;
  }

  // Keeps the first `n` files: whole groups go from the end, the one the cut
  // lands in keeps its head.
  void truncate(std::size_t n) {
    while (files_ > n) {
      BucketGroup& last = groups_.back();
      const std::size_t excess = files_ - n;
      if (last.size() <= excess) {
        files_ -= last.size();
        groups_.pop_back();
      } else {
        last.truncate(last.size() - excess);
        files_ = n;
      }
    }
  }

  // fn(group, index in group) for every file in order.
  template <class Fn>
  void for_each_file(Fn&& fn) const {
    for (const BucketGroup& group : groups_) {
      for (std::size_t i = 0; i < group.size(); ++i) fn(group, i);
    }
  }

  std::vector<BucketFile> files() const {
    std::vector<BucketFile> out;
    out.reserve(files_);
    for_each_file([&](const BucketGroup& group, std::size_t i) { out.push_back({group.path(i), group.file_size(i)}); });
    return out;
  }

 private:
  std::list<BucketGroup> groups_;
  std::size_t files_ = 0;
};

}  // namespace pellora::app
