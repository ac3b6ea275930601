// What the quick-win buckets must never touch: what the operating system, its
// package manager, its services and other users' running programs depend on.
#pragma once

#include <string_view>

namespace pellora::scan {

enum class Protection : unsigned char {
  None,
  System,      // never offered, whoever runs the program
  OthersFiles  // a shared temporary folder: only the running user's own files are offered
};

// What the table of protected areas says about a rule path (lower-cased,
// "/"-separated): the first row that matches decides. A row ending in "/"
// covers everything below that folder; any other row names files. "*" in a
// row stands for any run of characters within one name.
Protection protection_of(std::string_view rule_path);

// True when a file of this rule path must not join a bucket; `own` tells
// whether the file belongs to the user the program runs as. Prefix tests only:
// a Library folder inside a home folder is not protected.
bool is_protected(std::string_view rule_path, bool own);

inline bool is_protected(Protection protection, bool own) {
  return protection == Protection::System || (protection == Protection::OthersFiles && !own);
}

// Whether protection_of gives the same answer for everything below a folder:
// true once the folder's rule path (ending in "/") reaches deeper than any row.
bool protection_settled(std::string_view folder_rule_path);

}  // namespace pellora::scan
