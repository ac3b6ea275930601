// The parts of a freedesktop.org Trash entry that are plain text: the name an
// item gets in the trash, and its .trashinfo record.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace pellora::platform {

// The n-th name tried for an item (n from 1): the name itself, then with ".n"
// before its first dot after the start ("report.2.txt", ".bashrc.2", "a.2").
std::string trash_entry_name(std::string_view name, std::uint32_t n);

// Escapes a path as the Trash's Path= key wants it: every byte but the
// unreserved URI characters and "/" as %XX.
std::string escape_trash_path(std::string_view path);

// The whole .trashinfo text: the original location (absolute, or relative to
// the top folder of a volume's own trash) and the local deletion time.
std::string trash_info_text(std::string_view original, const std::tm& local_time);

}  // namespace pellora::platform
