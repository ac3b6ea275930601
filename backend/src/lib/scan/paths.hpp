// Path texts of the records: how entry paths are joined and what a folder's
// name is.
#pragma once

#include <string>
#include <string_view>

namespace pellora::scan {

// What goes between a parent path and an entry name: one "/", or nothing when
// the parent already ends with one.
constexpr std::string_view separator_after(std::string_view parent) {
  return (!parent.empty() && parent.back() == '/') ? std::string_view() : std::string_view("/");
}

std::string join_path(std::string_view parent, std::string_view name);

// The last component of a folder path; the whole text when there is none
// ("/", ".", or a path ending in "..").
std::string folder_name(std::string_view path_text);

}  // namespace pellora::scan
