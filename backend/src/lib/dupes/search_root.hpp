// The searched folder, held open for the whole search. Every folder and file
// below it is opened relative to it by the bytes of its path below the root,
// with no link followed on the way and no limit on the path's length.
#pragma once

#include <expected>
#include <string>

#include "dupes/candidate.hpp"
#include "fs/fd.hpp"

namespace pellora::dupes {

class SearchRoot {
 public:
  // The folder as given (a link there is followed, as the folder test does).
  // When it cannot be opened, or its path is not UTF-8, nothing below it is
  // collected or opened: no file there could be named exactly in a reply.
  explicit SearchRoot(const std::string& path);

  int fd() const { return fd_.get(); }
  // The root's path and one "/": how every candidate's path begins. Candidates
  // are all UTF-8, so their text is their bytes.
  const std::string& prefix() const { return prefix_; }

  // Opens a candidate for reading; only a regular file below the root is
  // opened (a pipe without a writer would hang the search, a link is no copy).
  std::expected<fs::Fd, int> open_file(const DupCandidate& file) const;

 private:
  fs::Fd fd_;
  std::string prefix_;
};

}  // namespace pellora::dupes
