// The hostile tree of a shared folder: the user's Documents, and another
// user's folder x below a shared folder, holding a file named like one of the
// user's. swap() then has that user replace x with a link (theirs) to the
// user's Documents, as after a scan that saw the other user's files.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "actions/as_nobody.hpp"
#include "actions/scratch.hpp"

namespace pellora::testing {

struct SwappedForeignFolder {
  explicit SwappedForeignFolder(const Scratch& s) {
    documents = s.folder("Documents");
    s.file("Documents/secret.txt", "mine");
    s.file("Documents/thesis.txt", "mine too");
    s.file("shared/evil/x/secret.txt", "theirs");
    for (const char* rel : {"shared/evil", "shared/evil/x", "shared/evil/x/secret.txt"}) {
      EXPECT_EQ(::chown(s.path(rel).c_str(), kNobody, kNobody), 0);
    }
    x = s.path("shared/evil/x");
  }
  // Done as the other user, so the link belongs to them.
  void swap() const {
    ASSERT_EQ(run_as_nobody([&] {
                return ::rename(x.c_str(), (x + "-old").c_str()) == 0 && ::symlink(documents.c_str(), x.c_str()) == 0
                           ? 0
                           : 1;
              }),
              0);
  }
  std::string documents;
  std::string x;
};

}  // namespace pellora::testing
