// Resolving a path the page sent (text) to the item it names: every folder on
// the way is opened one component at a time from a held descriptor, so what
// is finally acted on is the entry of the folder reached, not whatever the
// text names a moment later.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <expected>
#include <string>
#include <string_view>

#include "fs/fd.hpp"

namespace pellora::fs {

struct ResolveOptions {
  // A symbolic link in a folder component is followed only when it belongs to
  // root or to this user, as the kernel protects shared sticky folders: a
  // path through /home -> /usr/home still works, a link another user planted
  // in a folder of theirs is refused.
  uid_t trusted_owner = ::geteuid();
};

// The folder that holds the item (opened with O_PATH) and the item's own name
// there, which is not followed: the caller acts on that entry.
struct Located {
  Fd folder;
  std::string name;
};

// Errors (errno values): ENOENT for an empty path or a missing folder;
// EINVAL for a NUL byte, "/" itself, or "." or ".." as the last component;
// ELOOP for a link that is refused or too many links; EILSEQ for a component
// holding U+FFFD while a sibling whose bytes are not UTF-8 reads as the same
// text (the page cannot tell the two apart, so the text names neither for
// sure); otherwise what the system said. Trailing "/" are ignored; an interior
// ".." goes to the parent of the folder actually reached.
std::expected<Located, int> locate(std::string_view path, const ResolveOptions& options = {});

}  // namespace pellora::fs
