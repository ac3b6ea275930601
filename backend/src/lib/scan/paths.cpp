/*
 * Joins entry paths from a parent and a name, and picks a folder's display name from its path
 * text.
 */
#include "scan/paths.hpp"

namespace pellora::scan {

std::string join_path(std::string_view parent, std::string_view name) {
  std::string out;
  out.reserve(parent.size() + 1 + name.size());
  out.append(parent).append(separator_after(parent)).append(name);
  return out;
}

std::string folder_name(std::string_view path_text) {
  // Empty and "." components do not count ("a/b/" and "a/b/." name b).
  std::string_view last;
  std::size_t start = 0;
  // start goes up to size inclusive, so a trailing "/" yields a last empty part that is skipped:
  // "/usr/lib/" gives "lib", while "/" finds no part and is returned whole.
  while (start <= path_text.size()) {
    std::size_t end = path_text.find('/', start);
    if (end == std::string_view::npos) end = path_text.size();
    const std::string_view part = path_text.substr(start, end - start);
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  if (last.empty() || last == "..") return std::string(path_text);
  return std::string(last);
}

}  // namespace pellora::scan
