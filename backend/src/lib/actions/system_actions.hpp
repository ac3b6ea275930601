// Reveal in the file manager, open a web link, and the file-access gate, which
// Linux does not have.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/services.hpp"

namespace pellora::actions {

// Only "https://" and "http://" links, compared byte for byte and by case.
bool is_web_link(std::string_view url);

// The file:// URI of an absolute path: bytes other than unreserved ones and
// "/" are percent-encoded, so the URI never begins with "-" and holds no NUL.
std::string file_uri(std::string_view absolute_path);

// The folder that holds a path (lexically: trailing separators ignored);
// "/" for "/" and for items directly below it. Relative paths are made
// absolute against the working folder first.
std::string parent_folder(std::string_view path);

// Shows the item in the file manager, or opens its parent folder when no file
// manager is on the bus. A missing item is not checked for. Fails only when
// nothing could be started, with the system's description of why.
std::expected<void, std::string> reveal(std::string_view path, platform::Services& services);

// Rejection texts: "invalid url", "Could not open the link.".
std::expected<void, std::string> open_url(std::string_view url, platform::Services& services);

// Linux has no Full Disk Access setting: there is no pane to open.
std::expected<void, std::string> open_file_access_settings();

struct FileAccess {
  bool gated = false;     // access restricted by a Full Disk Access setting
  bool full_disk = true;  // the process has that access
};

// Nothing gates file access on Linux beyond ordinary permissions.
FileAccess file_access();

}  // namespace pellora::actions
