/*
 * Maps a file name to its extension and MIME type: last_component finds the final path component
 * that names something, ext_of takes the lower-cased text after its last dot, and mime_for looks
 * that up in a fixed table.
 */
#include "client_core/fs_util.hpp"

#include <array>

#include "json/utf8.hpp"

namespace plv::client_core {
namespace {

struct MimeEntry {
  std::string_view ext;
  std::string_view mime;
};

// Searched in order for an exact match; every key is lower case, matching what ext_of returns, so
// "PDF" finds "pdf".
constexpr std::array<MimeEntry, 22> kMimeTypes{{
    {"pdf", "application/pdf"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"mp4", "video/mp4"},
    {"m4v", "video/mp4"},
    {"mov", "video/quicktime"},
    {"mkv", "video/x-matroska"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"zip", "application/zip"},
    {"csv", "text/csv"},
    {"txt", "text/plain"},
    {"md", "text/plain"},
    {"json", "application/json"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
}};

// The last component that names something: trailing "/" and "." components
// are skipped, and ".." names nothing.
std::string_view last_component(std::string_view path) {
  // Trailing empty and "." components are dropped one at a time: "dir/file.txt/." yields
  // "file.txt", while "a/.." and "/" yield an empty view.
  while (!path.empty()) {
    const std::size_t slash = path.rfind('/');
    const std::string_view comp = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!comp.empty() && comp != ".") return comp == ".." ? std::string_view() : comp;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
  }
  return {};
}

}  // namespace

std::string ext_of(std::string_view name) {
  const std::string_view comp = last_component(name);
  const std::size_t dot = comp.rfind('.');
  // A leading dot, as in ".profile", marks no extension; "name." gives "" from the empty
  // substring.
  if (dot == std::string_view::npos || dot == 0) return "";
  std::string ext(comp.substr(dot + 1));
  // Invalid UTF-8 counts as no extension, so mime_for falls back to the default.
  if (!pellora::json::is_valid_utf8(ext)) return "";
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

std::string_view mime_for(std::string_view name) {
  const std::string ext = ext_of(name);
  for (const MimeEntry& e : kMimeTypes) {
    if (e.ext == ext) return e.mime;
  }
  return "application/octet-stream";
}

}  // namespace plv::client_core
