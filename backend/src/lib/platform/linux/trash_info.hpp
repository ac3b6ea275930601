// The parts of a freedesktop.org Trash entry that are plain text: the name an
// item gets in the trash, and its .trashinfo record.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace pellora::platform {

inline constexpr std::string_view kTrashInfoSuffix = ".trashinfo";

// The longest entry name a trash on a file system with names of up to
// `name_max` bytes takes: the info file's name, the entry's plus
// kTrashInfoSuffix, must fit too.
constexpr std::size_t entry_name_limit(std::size_t name_max) {
  return name_max > kTrashInfoSuffix.size() ? name_max - kTrashInfoSuffix.size() : 0;
}

// The n-th name tried for an item (n from 1), at most `max_bytes` long: the
// name itself, then with ".n" before its first dot after the start
// ("report.2.txt", ".bashrc.2", "a.2"). A name that does not fit is cut on a
// UTF-8 character boundary before its extension (all after the first dot, or
// else after the last one, when short), the number going between them.
std::string trash_entry_name(std::string_view name, std::uint32_t n,
                             std::size_t max_bytes = entry_name_limit(NAME_MAX));

// Escapes a path as the Trash's Path= key wants it: every byte but the
// unreserved URI characters and "/" as %XX.
std::string escape_trash_path(std::string_view path);

// The whole .trashinfo text: the original location (absolute, or relative to
// the top folder of a volume's own trash) and the local deletion time.
std::string trash_info_text(std::string_view original, const std::tm& local_time);

}  // namespace pellora::platform
