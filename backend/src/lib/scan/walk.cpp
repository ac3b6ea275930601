#include "scan/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/task_group.h>

#include "fs/beneath.hpp"
#include "fs/file_system_type.hpp"
#include "fs/path_limit.hpp"
#include "json/utf8.hpp"
#include "scan/classify.hpp"
#include "scan/dir_listing.hpp"
#include "scan/paths.hpp"
#include "scan/progress.hpp"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace pellora::scan {
namespace {

// oneTBB hands tasks between threads inside its uninstrumented library, so
// ThreadSanitizer cannot see that what was written before a spawn is complete
// when the stealing thread runs the task; these mark that hand-over for it.
// One fixed token, so a task can take it over before it reads its captures.
#if defined(__SANITIZE_THREAD__)
char g_handover_token;
void handed_over() { __tsan_release(&g_handover_token); }
void taken_over() { __tsan_acquire(&g_handover_token); }
#else
void handed_over() {}
void taken_over() {}
#endif

// How deep trees are reached without holding a descriptor per level: every
// folder is opened relative to an anchor, a descriptor kept open only while
// folders below it still have to be opened. The scanned path's anchor is the
// working directory; a folder whose relative path has grown past this limit
// becomes the anchor of its subfolders, so no path handed to openat/fstatat
// ever reaches PATH_MAX (limit + "/" + a 255-byte name stays below it), and
// only one descriptor per ~3 KiB of path depth stays open.
constexpr std::size_t kRelPathLimit = 3072;
static_assert(kRelPathLimit + 1 + NAME_MAX < PATH_MAX);

constexpr std::size_t kDentsBuffer = 64 * 1024;
constexpr std::size_t kProgressBatch = 256;

// Opening a folder by a short path relative to its parent's descriptor saves
// the kernel a walk along the whole path; so a parent keeps its descriptor
// for its subfolders while fewer than this many such anchors are open.
constexpr int kAnchorBudget = 256;

struct Anchor {
  Anchor(int descriptor, std::atomic<int>* budget) : fd(descriptor), budget_(budget) {}
  ~Anchor() {
    if (fd >= 0) ::close(fd);
    if (budget_ != nullptr) budget_->fetch_sub(1, std::memory_order_relaxed);
  }
  Anchor(const Anchor&) = delete;
  Anchor& operator=(const Anchor&) = delete;
  int fd;

 private:
  std::atomic<int>* budget_;
};

// One of a folder's own files while the folder is listed, its name kept in
// the folder's top_names: only the few that can end up among the folder's
// children are kept at all.
struct FileChild {
  std::size_t index;  // position in the folder listing (the tie-break of the size order)
  std::uint64_t size;
  std::optional<std::uint64_t> modified;
  Category category;
  std::uint32_t name_at;
  std::uint32_t name_size;
};

// What a folder's file system means for the walk; a subfolder on the same
// device takes its parent's, so the file system is asked only where a mount
// point is crossed.
struct FileSystemFacts {
  dev_t device = 0;
  bool pseudo = false;  // a kernel pseudo file system: passed by like an unreadable folder
  bool short_read_ends = false;
};

// What of a folder lies past the path limit: counted like everything else,
// shown only as one node under the deepest folder whose path is recorded.
struct PastLimit {
  std::uint64_t size = 0;
  std::uint64_t files = 0;
  std::uint64_t items = 0;  // files and folders, at any depth
  std::size_t first_index = 0;  // listing position of the first of them

  // Files arrive while the folder is listed, subfolders when they finish.
  void add(std::size_t index, std::uint64_t bytes, std::uint64_t file_count, std::uint64_t item_count) {
    first_index = items == 0 ? index : std::min(first_index, index);
    size += bytes;
    files += file_count;
    items += item_count;
  }
};

struct FolderJob;

struct Finished {
  ScanNode node;
  ScanAcc acc;
  std::uint64_t items_below = 0;  // of a folder past the limit: its files and folders at any depth
};

struct Subfolder {
  std::string name_bytes;
  std::size_t index = 0;
  bool past_limit = false;
  std::unique_ptr<Finished> done;  // set when the subfolder has finished
};

struct FolderJob {
  FolderJob* parent = nullptr;
  std::size_t slot = 0;  // index in parent->subs
  std::shared_ptr<const Anchor> anchor;
  std::string rel;           // file-system bytes, relative to anchor
  // Set only for a folder whose path text would not fit the limit: the
  // deepest folder above whose path is recorded, which progress events name
  // instead; it outlives every folder below it. Such a folder has no texts at
  // all: no path, name or rule path is built for it or anything below it.
  const FolderJob* shown = nullptr;
  // The folder's path text (its first path_size bytes) plus the separator its
  // entries get; a subfolder's name is the part from name_at.
  std::string child_prefix;
  std::size_t path_size = 0;
  std::size_t name_at = 0;
  // The entry names, by text size, whose paths fit below this folder: those
  // shorter than this. Set with child_prefix; 0 past the limit.
  std::size_t name_room = 0;
  std::string rule_prefix;   // the rule path of child_prefix
  // The rule path of where the folder really lies, when the scanned path was
  // reached through a link; empty when that is rule_prefix.
  std::string guard_prefix;
  std::optional<FolderBucketRules> rules;
  FileSystemFacts file_system;  // the parent's until the folder is opened
  bool is_root = false;
  std::atomic<std::size_t> pending{0};

  bool past_limit() const { return shown != nullptr; }
  std::string_view path_text() const { return std::string_view(child_prefix).substr(0, path_size); }
  // The folder progress events name while this one is read.
  std::string_view shown_path() const { return past_limit() ? shown->path_text() : path_text(); }
  // Whether an entry of this folder, named `name_text`, has a path that may be recorded.
  bool names(std::string_view name_text) const { return name_text.size() < name_room; }

  std::optional<std::uint64_t> modified;
  std::uint64_t own_files = 0;
  std::uint64_t own_bytes = 0;
  // The largest of its own files, enough to fill the 60 children: a file
  // behind 60 larger (or equal, earlier) ones can never be shown.
  std::vector<FileChild> top_files;
  std::string top_names;
  bool has_floor = false;
  std::uint64_t floor = 0;
  CatAgg dropped;  // own files behind the floor: size and count
  // Entries past the limit: those of a recorded folder become its one node
  // standing for them; a folder past the limit puts all it holds here.
  PastLimit past;
  std::vector<Subfolder> subs;
  // Own files' contributions, each with the number of subfolders listed
  // before them, so they merge at their listing positions.
  std::vector<std::pair<std::size_t, ScanAcc>> segments;
};

bool file_before(const FileChild& a, const FileChild& b) {
  return a.size != b.size ? a.size > b.size : a.index < b.index;
}

std::optional<std::uint64_t> whole_seconds(std::int64_t seconds) {
  if (seconds < 0) return std::nullopt;
  return static_cast<std::uint64_t>(seconds);
}

// Sizes of the 50 largest files (or folders) one thread has met in this scan:
// one smaller than all of them is behind 50 larger ones and cannot be among
// the biggest, so no candidate record is built for it.
static_assert(kFoldersKept <= kBiggestKept);
struct BiggestFloor {
  std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> sizes;

  bool may_enter(std::uint64_t size) {
    if (sizes.size() < kBiggestKept) {
      sizes.push(size);
      return true;
    }
    if (size < sizes.top()) return false;
    if (size > sizes.top()) {
      sizes.pop();
      sizes.push(size);
    }
    return true;
  }
};

// A folder's own file or subfolder while its children are ranked.
struct Ranked {
  std::uint64_t size;
  std::uint64_t files;
  std::size_t index;
  std::size_t at;  // in top_files, or top_files.size() + position in subs, or kPastLimitNode
};

// The child that stands for what lies past the path limit.
constexpr std::size_t kPastLimitNode = std::numeric_limits<std::size_t>::max();

// One node without a path for everything of a folder past the limit, shown
// and grouped like any child but, like the grouping node, naming nothing.
ScanNode past_limit_node(const PastLimit& past) {
  ScanNode node;
  node.name = fmt::format("{} {} beyond the path limit", past.items, past.items == 1 ? "item" : "items");
  node.size = past.size;
  node.files = past.files;
  node.category = Category::Other;
  return node;
}

// Buffers one thread reuses from file to file (and folder to folder).
struct Scratch {
  BiggestFloor floor;       // this thread's smallest size still among the biggest files
  BucketComboTally combos;  // this thread's files per combination of buckets
  std::vector<char> dents = std::vector<char>(kDentsBuffer);
  std::string name_text;
  std::string path;
  std::string rule;
  std::string rule_scratch;
  std::vector<std::uint64_t> sizes;
  PendingFiles uncounted;  // files the progress meter was too busy to take
  std::vector<Ranked> ranked;
};

class Walker {
 public:
  Walker(std::uint64_t now, uid_t user, state::StopSignal cancel, commands::EventSink* window)
      : now_(now), user_(user), cancel_(cancel), progress_(window) {}

  WalkOutput run(std::string_view path) {
    // Jobs own themselves from here: each is deleted when it completes.
    auto* root = new FolderJob();
    root->is_root = true;
    root->pending.store(1, std::memory_order_relaxed);
    root->anchor = std::make_shared<const Anchor>(AT_FDCWD, nullptr);
    root->rel = std::string(path);
    root->child_prefix = json::to_text(path);
    root->path_size = root->child_prefix.size();
    root->child_prefix.append(separator_after(root->child_prefix));
    root->name_room = fs::room_after(root->child_prefix.size());
    root->rule_prefix = rule_path(root->child_prefix);
    root->guard_prefix = real_rule_prefix(path, root->rule_prefix);
    process(root);
    group_.wait();
    taken_over();
    // Files kept back from a busy meter are counted now, before the final
    // event; a stopped walk sends nothing more.
    const bool stopped = cancelled();
    for (Scratch& s : scratch_) {
      if (!stopped) progress_.drain(s.uncounted);
      output_.combos.merge(s.combos);
    }
    return std::move(output_);
  }

 private:
  bool cancelled() const { return state::is_cancelled(cancel_); }

  // The scanned path is followed as given; below it no component of the path
  // from the anchor is followed if it is a link, however many there are.
  static int open_folder(const FolderJob& job, int flags) {
    if (job.is_root) return ::openat(job.anchor->fd, job.rel.c_str(), flags);
    auto fd = fs::open_beneath(job.anchor->fd, job.rel, flags);
    return fd ? fd->release() : -1;
  }

  void process(FolderJob* job) {
    if (!cancelled()) {
      const int fd = open_folder(*job, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
      if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
          job->modified = whole_seconds(st.st_mtim.tv_sec);
          if (job->is_root || st.st_dev != job->file_system.device) job->file_system = file_system_facts(fd, st.st_dev);
        }
        if (job->file_system.pseudo) {
          // The kernel's views of processes and devices, not files on a disk
          // (some endless): passed by like an unreadable folder.
          ::close(fd);
        } else {
          list(*job, scratch_.local(), fd, job->file_system.short_read_ends);
          // The subfolders are opened relative to this folder or to its anchor.
          spawn_subfolders(*job, fd);
        }
      } else if (const int path_fd = open_folder(*job, O_PATH | O_DIRECTORY | O_CLOEXEC); path_fd >= 0) {
        // Not listable, but its time can still be read.
        struct stat st {};
        if (::fstat(path_fd, &st) == 0) job->modified = whole_seconds(st.st_mtim.tv_sec);
        ::close(path_fd);
      }
    }
    // Only what finishing the folder needs stays while its subfolders run.
    job->anchor.reset();
    job->rules.reset();
    std::string().swap(job->rel);
    std::string().swap(job->rule_prefix);
    std::string().swap(job->guard_prefix);
    if (job->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) complete(job);
  }

  static FileSystemFacts file_system_facts(int fd, dev_t device) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return {device, false, false};
    const auto magic = static_cast<std::int64_t>(info.f_type);
    return {device, fs::pseudo_type(magic, device).has_value(), short_read_ends_listing(magic)};
  }

  // The rule prefix of where the scanned folder really lies, when a link or
  // a "." or ".." in its path makes that differ from `rule_prefix`: the
  // protected areas are decided there, so no link leads a bucket into them.
  static std::string real_rule_prefix(std::string_view path, const std::string& rule_prefix) {
    char* real = ::realpath(std::string(path).c_str(), nullptr);
    if (real == nullptr) return {};
    std::string text = json::to_text(real);
    std::free(real);
    text.append(separator_after(text));
    std::string real_prefix = rule_path(text);
    return real_prefix == rule_prefix ? std::string() : real_prefix;
  }

  // Reads the whole listing, handling files as they come; subfolders are only
  // noted, and walked after the listing is closed.
  void list(FolderJob& job, Scratch& s, int fd, bool short_read_ends) {
    s.sizes.clear();
    std::size_t index = 0;
    bool done = false;
    while (!done) {
      const ssize_t got = ::getdents64(fd, s.dents.data(), s.dents.size());
      if (got <= 0) break;  // end, or a failed read: keep what was handled
      for (std::size_t off = 0; off < static_cast<std::size_t>(got);) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(s.dents.data() + off);
        off += entry->d_reclen;
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (cancelled()) {
          done = true;
          break;
        }
        handle_entry(job, fd, s, name, entry->d_type, index++);
      }
      if (short_read_ends && left_room_for_any_entry(static_cast<std::size_t>(got), s.dents.size())) break;
    }
    progress_.count(s.sizes, job.shown_path(), s.uncounted);
    s.sizes.clear();
  }

  void handle_entry(FolderJob& job, int fd, Scratch& s, std::string_view name, unsigned char type,
                    std::size_t index) {
    struct stat st {};
    bool have_stat = false;
    if (type == DT_UNKNOWN) {
      if (::fstatat(fd, name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;  // vanished: skip it
      have_stat = true;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    if (type == DT_DIR) {
      job.subs.push_back({std::string(name), index, false, nullptr});
      return;
    }
    if (type != DT_REG) return;  // links are never followed; fifos, sockets, devices never counted

    // A file gone since the listing still counts, with no size and no time
    // (and no owner, so it is nobody's own).
    if (!have_stat) have_stat = ::fstatat(fd, name.data(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    std::uint64_t size = 0;
    std::optional<std::uint64_t> modified;
    bool own = false;
    if (have_stat) {
      size = static_cast<std::uint64_t>(st.st_size);
      modified = whole_seconds(st.st_mtim.tv_sec);
      own = st.st_uid == user_;
    }
    file_step(job, s, name, size, modified, own, index);
  }

  void file_step(FolderJob& job, Scratch& s, std::string_view name_bytes, std::uint64_t size,
                 std::optional<std::uint64_t> modified, bool own, std::size_t index) {
    std::string_view name = name_bytes;
    if (!json::is_valid_utf8(name_bytes)) {
      s.name_text.clear();
      json::append_text(s.name_text, name_bytes);
      name = s.name_text;
    }
    if (job.segments.empty() || job.segments.back().first != job.subs.size()) {
      job.segments.emplace_back().first = job.subs.size();
    }
    ScanAcc& acc = job.segments.back().second;

    const Category category = category_of(name);
    const Age age = age_of(now_, modified);
    count_file(acc, category, extension_key(name), age, size);
    ++job.own_files;
    job.own_bytes += size;

    // Past the limit a file is only counted: it joins no bucket and no list,
    // so nothing can name it, clear it or offer it.
    if (!job.names(name)) {
      job.past.add(index, size, 1, 1);
      meter(job, s, size);
      return;
    }

    bool have_path = false;
    auto path = [&]() -> std::string_view {
      if (!have_path) {
        s.path.assign(job.child_prefix).append(name);
        have_path = true;
      }
      return s.path;
    };

    s.rule.clear();
    append_rule_text(s.rule, name);
    if (!job.rules) job.rules.emplace(job.rule_prefix, job.guard_prefix);
    const BucketSet buckets = job.rules->membership(s.rule, category, size, age.old, own, s.rule_scratch);
    if (buckets != 0) {
      s.combos.add(buckets, size);
      for (std::size_t b = 0; b < kBucketCount; ++b) {
        if (buckets & bucket_bit(static_cast<Bucket>(b))) {
          push_bucket(acc.buckets[b], &job, job.child_prefix, name, size, modified);
        }
      }
    }

    if (s.floor.may_enter(size)) {
      add_biggest(acc, {std::string(name), std::string(path()), size, category});
    }

    if (job.has_floor && size <= job.floor) {
      job.dropped.add(size);
    } else {
      if (job.top_files.empty()) {
        job.top_files.reserve(16);
        job.top_names.reserve(512);
      }
      job.top_files.push_back({index, size, modified, category, static_cast<std::uint32_t>(job.top_names.size()),
                               static_cast<std::uint32_t>(name.size())});
      job.top_names.append(name);
      if (job.top_files.size() >= 2 * kMaxChildren) cut_top_files(job);
    }
    meter(job, s, size);
  }

  void meter(const FolderJob& job, Scratch& s, std::uint64_t size) {
    s.sizes.push_back(size);
    if (s.sizes.size() >= kProgressBatch) {
      progress_.count(s.sizes, job.shown_path(), s.uncounted);
      s.sizes.clear();
    }
  }

  static void cut_top_files(FolderJob& job) {
    std::sort(job.top_files.begin(), job.top_files.end(), file_before);
    for (std::size_t i = kMaxChildren; i < job.top_files.size(); ++i) job.dropped.add(job.top_files[i].size);
    job.top_files.resize(kMaxChildren);
    // Only the kept names stay: a folder of many files listed smallest first
    // would otherwise hold every name.
    std::string kept;
    kept.reserve(job.top_names.size() / 2);
    for (FileChild& file : job.top_files) {
      const std::string_view name = std::string_view(job.top_names).substr(file.name_at, file.name_size);
      file.name_at = static_cast<std::uint32_t>(kept.size());
      kept.append(name);
    }
    job.top_names = std::move(kept);
    job.has_floor = true;
    job.floor = job.top_files.back().size;
  }

  // Hands the subfolders to the pool once this folder's listing is closed (or,
  // past the path limit, kept as their anchor).
  void spawn_subfolders(FolderJob& job, int fd) {
    if (cancelled()) job.subs.clear();
    std::shared_ptr<const Anchor> anchor;
    bool becomes_anchor = false;
    if (!job.subs.empty()) {
      if (job.rel.size() > kRelPathLimit) {
        becomes_anchor = true;
        anchor = std::make_shared<const Anchor>(fd, nullptr);
      } else if (open_anchors_.fetch_add(1, std::memory_order_relaxed) < kAnchorBudget) {
        becomes_anchor = true;
        anchor = std::make_shared<const Anchor>(fd, &open_anchors_);
      } else {
        open_anchors_.fetch_sub(1, std::memory_order_relaxed);
      }
    }
    if (!becomes_anchor) {
      ::close(fd);
      anchor = job.anchor;
    }
    job.pending.store(job.subs.size() + 1, std::memory_order_relaxed);
    for (std::size_t i = 0; i < job.subs.size(); ++i) {
      auto child = std::make_unique<FolderJob>();
      const std::string& name = job.subs[i].name_bytes;
      child->parent = &job;
      child->slot = i;
      child->anchor = anchor;
      if (becomes_anchor) {
        child->rel = name;
      } else {
        child->rel.reserve(job.rel.size() + 1 + name.size());
        child->rel.append(job.rel).append(separator_after(job.rel)).append(name);
      }
      if (job.past_limit()) {
        child->shown = job.shown;
      } else if (!name_subfolder(job, *child, name)) {
        child->shown = &job;
      }
      job.subs[i].past_limit = child->past_limit();
      child->file_system = job.file_system;
      child->pending.store(1, std::memory_order_relaxed);
      FolderJob* raw = child.release();
      auto task = group_.defer([this, raw] {
        taken_over();
        process(raw);
      });
      handed_over();
      group_.run(std::move(task));
    }
  }

  // The texts of a subfolder of a recorded folder; false, with none, when
  // its path text would not fit the limit.
  static bool name_subfolder(const FolderJob& job, FolderJob& child, std::string_view name) {
    child.child_prefix.reserve(job.child_prefix.size() + name.size() + 1);
    child.child_prefix.append(job.child_prefix);
    child.name_at = child.child_prefix.size();
    json::append_text(child.child_prefix, name);
    child.path_size = child.child_prefix.size();
    if (!fs::path_fits(child.path_size)) {
      std::string().swap(child.child_prefix);
      child.name_at = 0;
      child.path_size = 0;
      return false;
    }
    child.child_prefix.push_back('/');
    child.name_room = fs::room_after(child.child_prefix.size());
    const std::string_view name_text =
        std::string_view(child.child_prefix).substr(child.name_at, child.path_size - child.name_at);
    child.rule_prefix.reserve(job.rule_prefix.size() + name_text.size() + 1);
    child.rule_prefix = job.rule_prefix;
    append_rule_text(child.rule_prefix, name_text);
    child.rule_prefix.push_back('/');
    if (!job.guard_prefix.empty()) {
      child.guard_prefix = job.guard_prefix;
      append_rule_text(child.guard_prefix, name_text);
      child.guard_prefix.push_back('/');
    }
    return true;
  }

  // Finishes a folder whose subfolders are all done, then every ancestor that
  // this completes, in a loop: deep trees never nest calls.
  void complete(FolderJob* job) {
    while (true) {
      // The accumulator is built where the parent will read it.
      auto done = std::make_unique<Finished>();
      finish(*job, *done);
      FolderJob* parent = job->parent;
      if (parent == nullptr) {
        output_.root = std::move(done->node);
        output_.acc = std::move(done->acc);
        delete job;
        handed_over();
        return;
      }
      parent->subs[job->slot].done = std::move(done);
      delete job;
      if (parent->pending.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
      job = parent;
    }
  }

  void finish(FolderJob& job, Finished& done) {
    // The accumulators in listing order: own files at their positions, each
    // subfolder's whole subtree at its own.
    std::size_t seg = 0;
    for (std::size_t i = 0; i <= job.subs.size(); ++i) {
      while (seg < job.segments.size() && job.segments[seg].first == i) {
        merge_into(done.acc, std::move(job.segments[seg++].second));
      }
      if (i < job.subs.size()) merge_into(done.acc, std::move(job.subs[i].done->acc));
    }
    // Subfolders past the limit are only counted, into their folder's sums
    // and into what stands for them.
    for (const Subfolder& sub : job.subs) {
      if (!sub.past_limit) continue;
      job.past.add(sub.index, sub.done->node.size, sub.done->node.files, 1 + sub.done->items_below);
    }
    if (job.past_limit()) {
      // Everything it holds went into `past`: its own files as listed, its
      // subfolders just now.
      done.node.size = job.past.size;
      done.node.files = job.past.files;
      done.items_below = job.past.items;
      return;
    }
    finish_recorded(job, done.node, done.acc);
  }

  void finish_recorded(FolderJob& job, ScanNode& node, ScanAcc& acc) {
    node.name = job.is_root ? folder_name(job.path_text())
                            : std::string(job.child_prefix, job.name_at, job.path_size - job.name_at);
    node.path = std::move(job.child_prefix);
    node.path.resize(job.path_size);
    node.size = job.own_bytes;
    node.files = job.own_files;
    node.modified = job.modified;

    // Own files and subfolders ranked together without moving their records:
    // largest first, equal sizes in listing order.
    std::vector<Ranked>& kids = scratch_.local().ranked;
    kids.clear();
    kids.reserve(job.top_files.size() + job.subs.size());
    for (std::size_t i = 0; i < job.top_files.size(); ++i) {
      kids.push_back({job.top_files[i].size, 1, job.top_files[i].index, i});
    }
    for (std::size_t i = 0; i < job.subs.size(); ++i) {
      const ScanNode& sub = job.subs[i].done->node;
      node.size += sub.size;
      node.files += sub.files;
      if (!job.subs[i].past_limit) kids.push_back({sub.size, sub.files, job.subs[i].index, job.top_files.size() + i});
    }
    // Own files past the limit are in own_bytes already; subfolders past it were just added.
    if (job.past.items != 0) kids.push_back({job.past.size, job.past.files, job.past.first_index, kPastLimitNode});
    std::sort(kids.begin(), kids.end(), [](const Ranked& a, const Ranked& b) {
      return a.size != b.size ? a.size > b.size : a.index < b.index;
    });

    // As with files: a folder behind 50 larger ones this thread has finished
    // is never copied into the candidates.
    if (node.size != 0 && folder_floors_.local().may_enter(node.size)) {
      add_folder(acc, {node.name, node.path, node.size, node.files});
    }

    // Files become leaves (the ranked ones fill at most kMaxChildren of the
    // interleaved children, the grouping node one more).
    static_assert(kMaxChildren + 1 <= ScanNode::kMaxInterleaved);
    node.children.emplace();
    const std::uint64_t all_children = kids.size() + job.dropped.count;
    const std::size_t shown = std::min<std::size_t>(kids.size(), kMaxChildren);
    std::size_t shown_files = 0;
    std::size_t shown_names = 0;
    for (std::size_t i = 0; i < shown; ++i) {
      if (kids[i].at < job.top_files.size()) {
        ++shown_files;
        shown_names += job.top_files[kids[i].at].name_size;
      }
    }
    node.children->reserve(shown - shown_files + (all_children > kMaxChildren ? 1 : 0));
    node.leaves.reserve(shown_files);
    node.leaf_names.reserve(shown_names);
    for (std::size_t i = 0; i < shown; ++i) {
      if (kids[i].at == kPastLimitNode) {
        node.children->push_back(past_limit_node(job.past));
        continue;
      }
      if (kids[i].at >= job.top_files.size()) {
        node.children->push_back(std::move(job.subs[kids[i].at - job.top_files.size()].done->node));
        continue;
      }
      const FileChild& file = job.top_files[kids[i].at];
      node.add_leaf(std::string_view(job.top_names).substr(file.name_at, file.name_size), file.size, file.modified,
                    file.category);
    }
    if (all_children > kMaxChildren) {
      ScanNode group;
      group.size = job.dropped.size;
      group.files = job.dropped.count;
      for (std::size_t i = kMaxChildren; i < kids.size(); ++i) {
        group.size += kids[i].size;
        group.files += kids[i].files;
      }
      group.name = fmt::format("{} smaller items", all_children - kMaxChildren);
      group.category = Category::Other;
      node.children->push_back(std::move(group));
    }
    std::vector<FileChild>().swap(job.top_files);
    std::string().swap(job.top_names);
    job.subs.clear();
    job.subs.shrink_to_fit();
  }

  std::uint64_t now_;
  uid_t user_;
  state::StopSignal cancel_;
  ProgressMeter progress_;
  tbb::enumerable_thread_specific<Scratch> scratch_;
  tbb::enumerable_thread_specific<BiggestFloor> folder_floors_;
  std::atomic<int> open_anchors_{0};
  tbb::task_group group_;
  WalkOutput output_;
};

}  // namespace

WalkOutput walk(std::string_view path, std::uint64_t now, uid_t user, state::StopSignal cancel,
                commands::EventSink* window) {
  Walker walker(now, user, cancel, window);
  return walker.run(path);
}

}  // namespace pellora::scan
