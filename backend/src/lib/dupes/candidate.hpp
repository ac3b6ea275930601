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
  // The full path. Only files whose path is valid UTF-8 are collected, so this
  // text is also the file's bytes: the file digested (opened below the search
  // root by this path) is exactly what the reply names and the page deletes.
  std::string path;
  std::size_t name_start = 0;  // where the entry's name begins in path

  std::string_view name() const { return std::string_view(path).substr(name_start); }
};

struct HashedCandidate {
  DupCandidate file;
  Digest digest{};
};

}  // namespace pellora::dupes
