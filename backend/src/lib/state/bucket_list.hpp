// The listed files of one quick-win bucket, stored as folder groups: a group
// is one block holding its folder's path text once, its files' names packed
// after it and a small record per file, so a list costs about one allocation
// per folder instead of several per file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellora::state {

struct BucketFile {
  std::string path;
  std::uint64_t size = 0;

  bool operator==(const BucketFile&) const = default;
};

// Files of one folder, in the order they were added; every path is the
// group's prefix followed by the file's name. Lives at the head of its block:
// the text (prefix, then the names back to back) follows it, the file
// records fill the block from its end, last file first.
class BucketGroup {
 public:
  BucketGroup(const BucketGroup&) = delete;
  BucketGroup& operator=(const BucketGroup&) = delete;

  std::size_t size() const { return count_; }
  const BucketGroup* next() const { return next_; }
  std::string_view prefix() const { return {text(), prefix_size_}; }
  std::string_view name(std::size_t i) const {
    const std::uint32_t start = i == 0 ? prefix_size_ : record(i - 1).name_end;
    return {text() + start, record(i).name_end - start};
  }
  std::string path(std::size_t i) const {
    const std::string_view n = name(i);
    std::string p;
    p.reserve(prefix_size_ + n.size());
    p.append(prefix()).append(n);
    return p;
  }
  std::uint64_t file_size(std::size_t i) const { return record(i).size; }
  std::optional<std::uint64_t> modified(std::size_t i) const {
    const Record r = record(i);
    return r.has_modified ? std::optional<std::uint64_t>(r.modified) : std::nullopt;
  }

 private:
  friend class BucketList;

  // Offsets into the text stay below 2^31: the top bit of a record's offset
  // says whether it has a time.
  static constexpr std::size_t kMaxText = (std::size_t{1} << 31) - 1;
  static constexpr std::size_t kRecordBytes = 20;  // size, time, name end; unaligned
  static constexpr std::uint32_t kHasModified = std::uint32_t{1} << 31;

  struct Record {
    std::uint64_t size;
    std::uint64_t modified;
    std::uint32_t name_end;
    bool has_modified;
  };

  BucketGroup(std::string_view prefix, std::size_t capacity)
      : capacity_(static_cast<std::uint32_t>(capacity)),
        prefix_size_(static_cast<std::uint32_t>(prefix.size())),
        text_size_(static_cast<std::uint32_t>(prefix.size())) {
    if (!prefix.empty()) std::memcpy(bytes(), prefix.data(), prefix.size());
  }

  static std::size_t block_size(std::size_t capacity) { return sizeof(BucketGroup) + capacity; }

  // A block with room for `capacity` bytes of text and records.
  static BucketGroup* make(std::string_view prefix, std::size_t capacity) {
    void* block = ::operator new(block_size(capacity));
    return new (block) BucketGroup(prefix, capacity);
  }
  static void destroy(BucketGroup* group) {
    group->~BucketGroup();
    ::operator delete(group);
  }

  // A copy with room for `capacity` bytes (at least what `from` uses), not linked to anything.
  static BucketGroup* copy(const BucketGroup& from, std::size_t capacity) {
    BucketGroup* to = make(from.prefix(), std::max(capacity, from.used()));
    to->place(from);
    return to;
  }

  // Takes over the text and records of `from`; this block's prefix is already in place.
  void place(const BucketGroup& from) {
    std::memcpy(bytes() + prefix_size_, from.text() + prefix_size_, from.text_size_ - prefix_size_);
    text_size_ = from.text_size_;
    const std::size_t records = from.count_ * kRecordBytes;
    std::memcpy(bytes() + capacity_ - records, from.text() + from.capacity_ - records, records);
    count_ = from.count_;
  }

  std::size_t used() const { return text_size_ + count_ * kRecordBytes; }
  std::size_t room() const { return capacity_ - used(); }
  bool fits(std::string_view name) const { return text_size_ + name.size() <= kMaxText; }
  bool has_room_for(std::string_view name) const { return room() >= name.size() + kRecordBytes; }

  // The caller has made room.
  void add(std::string_view name, std::uint64_t size, std::optional<std::uint64_t> modified) {
    if (!name.empty()) std::memcpy(bytes() + text_size_, name.data(), name.size());
    text_size_ += static_cast<std::uint32_t>(name.size());
    const std::uint32_t end = text_size_ | (modified ? kHasModified : 0);
    const std::uint64_t time = modified.value_or(0);
    char* r = record_at(count_);
    std::memcpy(r, &size, 8);
    std::memcpy(r + 8, &time, 8);
    std::memcpy(r + 16, &end, 4);
    ++count_;
  }

  // Keeps the first `n` files; the room freed stays with the block. The
  // first files' records are the ones at the end, so nothing moves.
  void truncate(std::size_t n) {
    if (n >= count_) return;
    text_size_ = n == 0 ? prefix_size_ : record(n - 1).name_end;
    count_ = static_cast<std::uint32_t>(n);
  }

  char* bytes() { return reinterpret_cast<char*>(this + 1); }
  const char* text() const { return reinterpret_cast<const char*>(this + 1); }
  // Record i sits (i + 1) records before the end.
  char* record_at(std::size_t i) { return bytes() + capacity_ - (i + 1) * kRecordBytes; }
  Record record(std::size_t i) const {
    const char* r = text() + capacity_ - (i + 1) * kRecordBytes;
    Record out{};
    std::uint32_t end = 0;
    std::memcpy(&out.size, r, 8);
    std::memcpy(&out.modified, r + 8, 8);
    std::memcpy(&end, r + 16, 4);
    out.name_end = end & ~kHasModified;
    out.has_modified = (end & kHasModified) != 0;
    return out;
  }

  BucketGroup* next_ = nullptr;
  std::uint32_t capacity_;
  std::uint32_t prefix_size_;
  std::uint32_t count_ = 0;
  std::uint32_t text_size_;
};

// A bucket's list in walk order: a chain of groups. Lists of sibling parts
// join in constant time.
class BucketList {
 public:
  class Groups;

  BucketList() = default;
  BucketList(const BucketList& other) { copy_from(other); }
  BucketList(BucketList&& other) noexcept { take(other); }
  BucketList& operator=(const BucketList& other) {
    if (this != &other) {
      clear();
      copy_from(other);
    }
    return *this;
  }
  BucketList& operator=(BucketList&& other) noexcept {
    if (this != &other) {
      clear();
      take(other);
    }
    return *this;
  }
  ~BucketList() { clear(); }

  bool empty() const { return files_ == 0; }
  std::size_t size() const { return files_; }  // files, not groups
  Groups groups() const;

  // `first_name`: the size of the name that comes next, to size the block.
  void start_group(std::string_view prefix, std::size_t first_name = kTypicalName) {
    BucketGroup* group = BucketGroup::make(prefix, prefix.size() + 2 * (first_name + BucketGroup::kRecordBytes));
    tail_link_ = tail_ == nullptr ? &head_ : &tail_->next_;
    *tail_link_ = group;
    tail_ = group;
  }
  // Whether the last group can take this name (its text offsets are bounded).
  bool last_group_fits(std::string_view name) const { return tail_ != nullptr && tail_->fits(name); }

  // Into the last group, which grows by doubling when full.
  void add(std::string_view name, std::uint64_t size, std::optional<std::uint64_t> modified) {
    if (!tail_->has_room_for(name)) {
      const std::size_t need = tail_->used() + name.size() + BucketGroup::kRecordBytes;
      const std::size_t doubled = 2 * std::size_t{tail_->capacity_};
      BucketGroup* bigger = BucketGroup::copy(*tail_, doubled <= UINT32_MAX ? std::max(need, doubled) : need);
      BucketGroup::destroy(tail_);
      *tail_link_ = bigger;
      tail_ = bigger;
    }
    tail_->add(name, size, modified);
    ++files_;
  }

  // Appends a later part of the walk, keeping at most `limit` files: past it
  // whole groups go, and the group the cut lands in keeps its head.
  void append(BucketList&& later, std::size_t limit) {
    if (later.head_ == nullptr) return;
    if (files_ >= limit) {
      later.clear();
      return;
    }
    BucketGroup** link = tail_ == nullptr ? &head_ : &tail_->next_;
    *link = later.head_;
    tail_link_ = later.tail_link_ == &later.head_ ? link : later.tail_link_;
    tail_ = later.tail_;
    files_ += later.files_;
    later.release();
    if (files_ > limit) cut_to(limit);
  }

  // fn(group, index in group) for every file in order.
  template <class Fn>
  void for_each_file(Fn&& fn) const {
    for (const BucketGroup* g = head_; g != nullptr; g = g->next_) {
      for (std::size_t i = 0; i < g->size(); ++i) fn(*g, i);
    }
  }

  std::vector<BucketFile> files() const {
    std::vector<BucketFile> out;
    out.reserve(files_);
    for_each_file([&](const BucketGroup& group, std::size_t i) { out.push_back({group.path(i), group.file_size(i)}); });
    return out;
  }

 private:
  static constexpr std::size_t kTypicalName = 32;

  void release() {
    head_ = nullptr;
    tail_ = nullptr;
    tail_link_ = &head_;
    files_ = 0;
  }

  void clear() {
    for (BucketGroup* g = head_; g != nullptr;) {
      BucketGroup* next = g->next_;
      BucketGroup::destroy(g);
      g = next;
    }
    release();
  }

  void take(BucketList& other) {
    head_ = other.head_;
    tail_ = other.tail_;
    tail_link_ = other.tail_link_ == &other.head_ ? &head_ : other.tail_link_;
    files_ = other.files_;
    other.release();
  }

  // Exact-size blocks: a copy only ever gets read.
  void copy_from(const BucketList& other) {
    for (const BucketGroup* g = other.head_; g != nullptr; g = g->next_) {
      BucketGroup* c = BucketGroup::copy(*g, 0);
      tail_link_ = tail_ == nullptr ? &head_ : &tail_->next_;
      *tail_link_ = c;
      tail_ = c;
    }
    files_ = other.files_;
  }

  void cut_to(std::size_t limit) {
    std::size_t seen = 0;
    BucketGroup** link = &head_;
    BucketGroup* g = head_;
    while (seen + g->size() < limit) {
      seen += g->size();
      link = &g->next_;
      g = g->next_;
    }
    g->truncate(limit - seen);
    for (BucketGroup* rest = g->next_; rest != nullptr;) {
      BucketGroup* next = rest->next_;
      BucketGroup::destroy(rest);
      rest = next;
    }
    g->next_ = nullptr;
    tail_ = g;
    tail_link_ = link;
    files_ = limit;
  }

  BucketGroup* head_ = nullptr;
  BucketGroup* tail_ = nullptr;
  BucketGroup** tail_link_ = &head_;  // the link that points to tail_
  std::size_t files_ = 0;
};

// The groups in order, for range-for.
class BucketList::Groups {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = BucketGroup;
    using difference_type = std::ptrdiff_t;
    using pointer = const BucketGroup*;
    using reference = const BucketGroup&;

    iterator() = default;
    explicit iterator(const BucketGroup* g) : g_(g) {}
    reference operator*() const { return *g_; }
    pointer operator->() const { return g_; }
    iterator& operator++() {
      g_ = g_->next();
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator&) const = default;

   private:
    const BucketGroup* g_ = nullptr;
  };

  explicit Groups(const BucketGroup* head) : head_(head) {}
  iterator begin() const { return iterator(head_); }
  iterator end() const { return iterator(); }
  std::size_t size() const { return static_cast<std::size_t>(std::distance(begin(), end())); }

 private:
  const BucketGroup* head_;
};

inline BucketList::Groups BucketList::groups() const { return Groups(head_); }

}  // namespace pellora::state
