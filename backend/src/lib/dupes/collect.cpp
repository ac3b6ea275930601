// The file collection as an explicit depth-first walk: each folder is listed
// whole and closed before its subfolders are entered.
#include "dupes/collect.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dupes/parallel.hpp"
#include "json/utf8.hpp"

namespace pellora::dupes {
namespace {

constexpr std::array<std::string_view, 23> kSkippedFolders = {
    ".git",         ".npm",         ".trash",       "system",
    ".cargo",       ".cache",       "windows",      "appdata",
    "library",      "private",      ".gradle",      ".rustup",
    ".cocoapods",   "programdata",  "deriveddata",  "$recycle.bin",
    "node_modules", "$windows.~bs", "$windows.~ws", "applications",
    "program files", "program files (x86)", "system volume information",
};

// One entry worth keeping from a listing: a folder to enter, or a regular file.
struct Entry {
  std::string name;  // the file system's bytes
  bool is_folder = false;
  std::uint64_t size = 0;
};

struct Frame {
  std::string path;  // bytes, for opening
  std::string text;  // the same path as text, for the records
  std::vector<Entry> entries;
  std::size_t next = 0;
};

std::string join(std::string_view folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

class Listing {
 public:
  explicit Listing(DIR* dir) : dir_(dir) {}
  ~Listing() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

// Reads each entry's own metadata (links not followed): the type where the
// listing did not give it, and the size of regular files. Many entries are
// read in parallel: on large folders the metadata reads dominate the walk.
void read_metadata(int fd, std::vector<Entry>& entries, std::vector<unsigned char>& types,
                   const state::CancelFlag& cancel) {
  const auto read_one = [&](std::size_t i) {
    if (types[i] != DT_UNKNOWN && types[i] != DT_REG) return;
    if (state::is_cancelled(cancel)) return;
    struct stat st;
    if (::fstatat(fd, entries[i].name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // A file whose metadata cannot be read is still a file, of size 0; an
      // entry whose type cannot be read is nothing.
      if (types[i] == DT_UNKNOWN) types[i] = DT_LNK;
      return;
    }
    if (types[i] == DT_UNKNOWN) types[i] = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    if (types[i] == DT_REG) entries[i].size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  };
  constexpr std::size_t kParallelFrom = 64;
  if (entries.size() < kParallelFrom) {
    for (std::size_t i = 0; i < entries.size(); ++i) read_one(i);
    return;
  }
  parallel_each(entries.size(), 32, read_one);
}

// Lists one folder whole, in listing order. Nothing when it cannot be listed or
// the search was stopped (the partial result is discarded by the caller then).
bool list_folder(const std::string& path, bool is_root, const state::CancelFlag& cancel, std::vector<Entry>& out) {
  if (state::is_cancelled(cancel)) return false;
  // The root may be a link to a folder; a folder below it never is entered
  // through one, even if it was swapped for a link after it was listed.
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (is_root ? 0 : O_NOFOLLOW);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return false;
  Listing listing(::fdopendir(fd));
  if (listing.get() == nullptr) {
    ::close(fd);
    return false;
  }
  std::vector<Entry> entries;
  std::vector<unsigned char> types;
  while (const dirent* ent = ::readdir(listing.get())) {
    if (state::is_cancelled(cancel)) return false;
    const std::string_view name(ent->d_name);
    if (name == "." || name == "..") continue;
    if (ent->d_type != DT_DIR && ent->d_type != DT_REG && ent->d_type != DT_UNKNOWN) continue;
    entries.push_back({std::string(name), false, 0});
    types.push_back(ent->d_type);
  }
  read_metadata(fd, entries, types, cancel);
  if (state::is_cancelled(cancel)) return false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (types[i] == DT_DIR) {
      if (is_skipped_folder_name(entries[i].name)) continue;
      entries[i].is_folder = true;
    } else if (types[i] != DT_REG) {
      continue;  // links, sockets, pipes and devices are not candidates
    }
    out.push_back(std::move(entries[i]));
  }
  return true;
}

}  // namespace

bool is_skipped_folder_name(std::string_view name) {
  if (name.size() > 25) return false;
  std::array<char, 25> lower{};
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view folded(lower.data(), name.size());
  return std::ranges::find(kSkippedFolders, folded) != kSkippedFolders.end();
}

void collect_files(const std::string& root, const state::CancelFlag& cancel, std::vector<DupCandidate>& out) {
  std::vector<Frame> stack;
  {
    Frame first{root, json::to_text(root), {}, 0};
    if (!list_folder(root, true, cancel, first.entries)) return;
    stack.push_back(std::move(first));
  }
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    if (state::is_cancelled(cancel)) return;
    Entry& entry = frame.entries[frame.next++];
    if (entry.is_folder) {
      Frame child{join(frame.path, entry.name), {}, {}, 0};
      if (!list_folder(child.path, false, cancel, child.entries)) {
        if (state::is_cancelled(cancel)) return;
        continue;
      }
      child.text = join(frame.text, json::to_text(entry.name));
      stack.push_back(std::move(child));  // `frame` is not used past this point
      continue;
    }
    DupCandidate file;
    file.size = entry.size;
    file.path = frame.text;
    if (file.path.empty() || file.path.back() != '/') file.path.push_back('/');
    file.name_start = file.path.size();
    json::append_text(file.path, entry.name);
    out.push_back(std::move(file));
  }
}

}  // namespace pellora::dupes
