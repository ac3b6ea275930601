// The records the duplicate search passes from stage to stage: one collected
// file, and one file with the digest a hashing pass gave it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dupes/digest.hpp"

namespace pellora::dupes {

struct DupCandidate {
  std::uint64_t size = 0;  // from the file's own metadata at collection; 0 when unreadable
  // The path as text (invalid UTF-8 replaced). Files are opened by this same
  // text, so whatever was digested is exactly what the reply names and what
  // the page would delete.
  std::string path;
  std::size_t name_start = 0;  // where the entry's name begins in path

  std::string_view name() const { return std::string_view(path).substr(name_start); }
};

struct HashedCandidate {
  DupCandidate file;
  Digest digest{};
};

}  // namespace pellora::dupes
