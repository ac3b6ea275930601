// The file collection as an explicit depth-first walk: each folder is listed
// whole and closed before its subfolders are entered; each is opened again
// later below the search root by its path's bytes.
#include "dupes/collect.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <utility>

#include "dupes/parallel.hpp"
#include "fs/beneath.hpp"
#include "fs/file_system_type.hpp"
#include "fs/path_limit.hpp"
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
  std::string rel;  // below the root, "" for the root itself; bytes and text alike
  // The entry names whose paths fit the limit of records: those shorter than this.
  std::size_t name_room = 0;
  std::vector<Entry> entries;
  std::size_t next = 0;
  dev_t device = 0;
};

using FolderId = std::pair<dev_t, ino_t>;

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
                   state::StopSignal cancel) {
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

// Lists one folder whole, in listing order, and notes its device. Nothing
// when it cannot be listed, was entered before, lies on a kernel pseudo file
// system (asked only where the device differs from `parent_device`: the
// root's parent is none), or the search was stopped (the partial result is
// discarded by the caller then).
bool list_folder(const SearchRoot& root, const std::string& rel, std::optional<dev_t> parent_device,
                 state::StopSignal cancel, std::set<FolderId>& entered, std::vector<Entry>& out, dev_t& device) {
  if (state::is_cancelled(cancel) || root.fd() < 0) return false;
  // A folder swapped for a link after it was listed is never entered.
  auto opened = fs::open_beneath(root.fd(), rel.empty() ? "." : rel.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY);
  if (!opened) return false;
  const int fd = opened->get();
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !entered.emplace(st.st_dev, st.st_ino).second) return false;
  if (st.st_dev != parent_device && fs::pseudo_type_of(fd)) return false;
  device = st.st_dev;
  Listing listing(::fdopendir(opened->release()));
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
    if (!json::is_valid_utf8(name)) continue;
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

std::string below(const std::string& rel, std::string_view name) {
  std::string out;
  out.reserve(rel.size() + 1 + name.size());
  out.append(rel);
  if (!out.empty()) out.push_back('/');
  out.append(name);
  return out;
}

// How long a name in the folder `rel` may be for its path, the root's prefix
// and below(rel, name), to fit the limit of records: shorter than this.
std::size_t name_room(const SearchRoot& root, const std::string& rel) {
  return fs::room_after(root.prefix().size() + (rel.empty() ? 0 : rel.size() + 1));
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

void collect_files(const SearchRoot& root, state::StopSignal cancel, std::vector<DupCandidate>& out) {
  std::set<FolderId> entered;
  std::vector<Frame> stack;
  {
    Frame first;
    first.name_room = name_room(root, first.rel);
    if (!list_folder(root, first.rel, std::nullopt, cancel, entered, first.entries, first.device)) return;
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
      Frame child;
      child.rel = below(frame.rel, entry.name);
      child.name_room = name_room(root, child.rel);
      // Where not even a one-byte name fits, no candidate can be: not entered.
      if (child.name_room <= 1) continue;
      if (!list_folder(root, child.rel, frame.device, cancel, entered, child.entries, child.device)) {
        if (state::is_cancelled(cancel)) return;
        continue;
      }
      stack.push_back(std::move(child));  // `frame` is not used past this point
      continue;
    }
    if (entry.name.size() >= frame.name_room) continue;  // a path past the limit is never a candidate
    DupCandidate file;
    file.size = entry.size;
    file.path = root.prefix() + below(frame.rel, entry.name);
    file.name_start = file.path.size() - entry.name.size();
    out.push_back(std::move(file));
  }
}

void collect_files(const std::string& root, state::StopSignal cancel, std::vector<DupCandidate>& out) {
  collect_files(SearchRoot(root), cancel, out);
}

}  // namespace pellora::dupes
