// The replacement of the installed executable, staged beside it: a fresh file
// in the executable's own folder (a rename across file systems fails, and
// writing over a running executable fails), then renamed over the old one
// with its owner and mode. Until then the old one is untouched, and a staged
// file that is not committed is removed; where the file system allows, it has
// no name until the commit, so not even a killed process leaves it behind.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <utility>

#include "fs/fd.hpp"
#include "shell/updater/download_file.hpp"

namespace pellora::shell::updater {

struct StageRefusal {
  std::string text;
  // Only an administrator can replace the executable: its folder cannot be
  // written by this user, or the file belongs to another user.
  bool needs_rights = false;
};

// How the staged file is made: without a name where the file system allows
// (O_TMPFILE; what the program asks for), or named from the start, as every
// file system without O_TMPFILE has it (tests ask for it to run that way on
// any disk).
enum class StagedFileKind { NamelessWherePossible, Named };

class StagedExecutable {
 public:
  // Reaches the executable's folder without following any link (the path is
  // the one the kernel gave at start, so it holds none), checks that the
  // executable is a regular file and creates the staged file beside it.
  static std::expected<StagedExecutable, StageRefusal> create(
      const std::string& executable_path, StagedFileKind kind = StagedFileKind::NamelessWherePossible);

  ~StagedExecutable();
  // A moved-from object holds no folder, so its end removes nothing.
  StagedExecutable(StagedExecutable&& other) noexcept = default;
  StagedExecutable& operator=(StagedExecutable&&) = delete;
  StagedExecutable(const StagedExecutable&) = delete;
  StagedExecutable& operator=(const StagedExecutable&) = delete;

  DownloadFile& file() { return file_; }
  const std::string& folder() const { return folder_path_; }
  // Gives the staged file the old executable's owner and mode, flushes it and
  // renames it over the old one.
  std::expected<void, std::string> commit();

 private:
  struct Replaced {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
  };
  StagedExecutable(fs::Fd folder, std::string folder_path, std::string name, std::string staged_name,
                   DownloadFile file, Replaced replaced)
      : folder_(std::move(folder)), folder_path_(std::move(folder_path)), name_(std::move(name)),
        staged_name_(std::move(staged_name)), file_(std::move(file)), replaced_(replaced) {}

  fs::Fd folder_;
  std::string folder_path_;
  std::string name_;
  std::string staged_name_;
  DownloadFile file_;
  Replaced replaced_;
  bool committed_ = false;

  // Links the unnamed staged file into the folder under a fresh name.
  bool give_name();
};

}  // namespace pellora::shell::updater
