// The operating-system services commands use, each behind a small interface so
// the commands' logic can be tested with fakes.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::platform {

// Starts the desktop's handler for an address (a web link or a file:// URI) as a
// child process, without waiting for it. The error is the system's description
// of why nothing could be started.
class Opener {
 public:
  virtual ~Opener() = default;
  virtual std::expected<void, std::string> open(std::string_view address) = 0;
};

// Asks the desktop's file manager to show one item selected in its folder.
// True once the request is on its way; false when no file manager could be
// asked (the caller then opens the parent folder instead).
class FileManager {
 public:
  virtual ~FileManager() = default;
  virtual bool show_item(std::string_view path) = 0;
};

// The user's Trash. It moves one entry of a folder the caller holds open:
// exactly that entry, never whatever a path names a moment later; a symbolic
// link goes as the link itself. A file system without a usable trash refuses
// the item; nothing is ever deleted in its place.
class Trash {
 public:
  virtual ~Trash() = default;
  virtual std::expected<void, std::string> move_entry(int folder, std::string_view name) = 0;
};

// The kernel's table of mounts (the text of /proc/self/mountinfo); nullopt when
// it cannot be read.
class MountTable {
 public:
  virtual ~MountTable() = default;
  virtual std::optional<std::string> read() = 0;
};

// The figures of statvfs that volume usage is computed from.
struct FsFigures {
  std::uint64_t fragment_size = 0;  // f_frsize
  std::uint64_t block_size = 0;     // f_bsize
  std::uint64_t blocks = 0;         // f_blocks, in fragments
  std::uint64_t available = 0;      // f_bavail: blocks free to unprivileged users
};

// Facts about mounted volumes, which a dead network or FUSE mount may never
// give: each is asked on a worker and given up on after a few seconds.
class VolumeProbe {
 public:
  virtual ~VolumeProbe() = default;
  // For each path: whether it is a folder when links are followed and not a
  // link itself; nothing where no answer came in time.
  virtual std::vector<std::optional<bool>> plain_folders(std::span<const std::string> paths) = 0;
  // The statvfs figures of a path (which holds no NUL; callers check);
  // nothing on failure or when no answer came in time.
  virtual std::optional<FsFigures> stats(const std::string& path) = 0;
};

// The desktop's credential store, holding the one sign-in token. Every call
// ends within a bounded time; the error is a text that says what went wrong.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // nullopt when no token is stored (not a failure).
  virtual std::expected<std::optional<std::string>, std::string> read_token() = 0;
  // Creates the item, or replaces the token of the one already there.
  virtual std::expected<void, std::string> write_token(std::string_view token) = 0;
  // Removing a token that is not there succeeds.
  virtual std::expected<void, std::string> clear_token() = 0;
};

// Any member may be null where a host has no such facility; commands then
// answer as if the facility had failed.
struct Services {
  std::shared_ptr<Opener> opener;
  std::shared_ptr<FileManager> file_manager;
  std::shared_ptr<Trash> trash;
  std::shared_ptr<MountTable> mounts;
  std::shared_ptr<VolumeProbe> volumes;
  std::shared_ptr<CredentialStore> credentials;
};

}  // namespace pellora::platform
