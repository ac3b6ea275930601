// A real temporary folder for one test, on the build tree's (disk-backed) file
// system, readable by every user so unprivileged children can reach it.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace pellora::testing {

class Scratch {
 public:
  Scratch() {
    std::filesystem::create_directories(PELLORA_TEST_SCRATCH);
    std::string tmpl = std::string(PELLORA_TEST_SCRATCH) + "/t-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    ::chmod(tmpl.c_str(), 0755);
    root_ = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    // Undo read-only folders a test made before cleaning up.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(root_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string path(const std::string& rel = "") const { return rel.empty() ? root_ : root_ + "/" + rel; }

  std::string file(const std::string& rel, const std::string& content = "x") const {
    const std::string p = path(rel);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p) << content;
    return p;
  }
  std::string folder(const std::string& rel) const {
    const std::string p = path(rel);
    std::filesystem::create_directories(p);
    return p;
  }

 private:
  std::string root_;
};

inline bool exists_no_follow(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace pellora::testing
