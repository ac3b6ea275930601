// g_file_trash per item. GIO refuses file systems without a usable trash
// (tmpfs, read-only and system mounts); such an item fails and stays in place.
#include "platform/linux/gio_trash.hpp"

#include <gio/gio.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace pellora::platform {

std::expected<void, std::string> GioTrash::move_to_trash(std::string_view path) {
  // GIO would read "" as the working folder and stop a path at a NUL: both
  // would name something the caller did not.
  if (path.empty()) return std::unexpected(std::system_category().message(ENOENT));
  if (path.find('\0') != std::string_view::npos) return std::unexpected(std::system_category().message(EINVAL));

  const std::string path_text(path);
  GFile* file = g_file_new_for_path(path_text.c_str());
  GError* error = nullptr;
  const gboolean moved = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (moved) return {};
  std::string text = error != nullptr ? error->message : "could not move the item to the Trash";
  g_clear_error(&error);
  return std::unexpected(std::move(text));
}

}  // namespace pellora::platform
