// The JSON form of the scan records: key order, left-out versus null.
#include <gtest/gtest.h>

#include "scan/records.hpp"

namespace pellora::scan {
namespace {

// A folder node writes "modified" and "children", while a file node with no modified time leaves
// that key out and writes "category" instead; the quote in the name and path comes out escaped.
TEST(Records, FileFolderAndGroupingNodes) {
  ScanNode folder;
  folder.name = "d";
  folder.path = "/t/d";
  folder.size = 5;
  folder.files = 1;
  folder.modified = 7;
  folder.children.emplace();
  ScanNode file;
  file.name = "a\"b";
  file.path = "/t/d/a\"b";
  file.size = 5;
  file.files = 1;
  file.category = Category::Pdf;
  folder.children->push_back(std::move(file));
  ScanNode group;
  // A grouping node keeps its default empty path, size and count, so it writes "path":"", 0 and 0.
  group.name = "1 smaller items";
  group.category = Category::Other;
  folder.children->push_back(std::move(group));
  EXPECT_EQ(to_json(folder),
            R"({"name":"d","path":"/t/d","size":5,"files":1,"modified":7,"children":[)"
            R"({"name":"a\"b","path":"/t/d/a\"b","size":5,"files":1,"category":"pdf"},)"
            R"({"name":"1 smaller items","path":"","size":0,"files":0,"category":"other"}]})");

  // An emptied but present children list still writes "children":[], and an unset modified time
  // leaves the key out.
  ScanNode empty;
  empty.name = "e";
  empty.path = "e";
  empty.children.emplace();
  EXPECT_EQ(to_json(empty), R"({"name":"e","path":"e","size":0,"files":0,"children":[]})");
}

// Leaves write the same text as file nodes holding their own paths, wherever
// they stand among the nodes, in the one-pass writer and in the parallel
// piece writer (whose pieces are measured before they are written) alike.
TEST(Records, LeavesWriteLikeFileNodes) {
  // Builds one tree twice, through add_leaf or through full file nodes, so the two texts can be
  // compared byte for byte.
  auto build = [](bool as_leaves) {
    ScanResult r;
    r.root.name = "t";
    r.root.path = "/t/";  // the scanned path as given, separator included
    r.root.children.emplace();
    ScanNode* at = &r.root;
    auto add_file = [&](ScanNode& folder, const char* file, std::optional<std::uint64_t> modified, Category category) {
      if (as_leaves) {
        folder.add_leaf(file, 3, modified, category);
        return;
      }
      ScanNode f;
      f.name = file;
      // A separator is added only when the folder path lacks one, so "/t/" joins to "/t/x\"y.pdf",
      // as checked below.
      f.path = folder.path + (folder.path.ends_with('/') ? "" : "/") + file;
      f.size = 3;
      f.files = 1;
      f.modified = modified;
      f.category = category;
      folder.children->push_back(std::move(f));
    };
    // Each folder name needs JSON escaping. The files placed before and after each subfolder put
    // leaves on both sides of a folder.
    for (const char* name : {"a\\", "b\"c", "\u00e9\t"}) {
      add_file(*at, "x\"y.pdf", std::nullopt, Category::Pdf);
      ScanNode d;
      d.name = name;
      d.path = at->path + (at->path.ends_with('/') ? "" : "/") + name;
      d.children.emplace();
      at->children->push_back(std::move(d));
      // The subfolder is reached by index only after "z" is added, because that push_back may move
      // the children and would leave a pointer taken earlier dangling.
      const std::size_t folder_at = at->children->size() - 1;
      add_file(*at, "z", 1'700'000'000, Category::Other);
      at = &(*at->children)[folder_at];
    }
    // A modified time of 0 is written as 0, unlike an unset time, which is left out.
    add_file(*at, "deep\n", 0, Category::Pdf);
    return r;
  };
  const std::string expected = to_json(build(false));
  EXPECT_NE(expected.find(R"("path":"/t/x\"y.pdf")"), std::string::npos);
  EXPECT_NE(expected.find("\"path\":\"/t/a\\\\/b\\\"c/\u00e9\\t/deep\\n\",\"size\":3,\"files\":1,\"modified\":0"),
            std::string::npos);
  EXPECT_EQ(to_json(build(true)), expected);
  // Both settings of the second argument must give the one-pass text exactly.
  EXPECT_EQ(to_json(build(true), 3), expected);
  EXPECT_EQ(to_json(build(true), 1), expected);
}

TEST(Records, QuickWinFileWritesNullTimes) {
  // In a quick-win file, an unset time is written as null, not left out.
  QuickWin win{"tempCache", 3, 2, {{"a", "/a", 2, std::nullopt}, {"b", "/b", 1, 9}}};
  EXPECT_EQ(to_json(win), R"({"key":"tempCache","size":3,"count":2,"files":[)"
                          R"({"name":"a","path":"/a","size":2,"modified":null},)"
                          R"({"name":"b","path":"/b","size":1,"modified":9}]})");
  EXPECT_EQ(to_json(Progress{500, 12, ""}), R"({"files":500,"bytes":12,"path":""})");
}

TEST(Records, DeepTreesWriteAndFreeWithoutRecursion) {
  ScanNode root;
  root.children.emplace();
  ScanNode* at = &root;
  for (int i = 0; i < 200'000; ++i) {
    at->children->emplace_back();
    at = &at->children->back();
    at->name = "a";
    at->children.emplace();
  }
  const std::string json = to_json(root);
  // Each of the 200,000 levels adds exactly one node text nested inside its parent's brackets, so
  // the length is the root's text plus 200,000 copies of a level's text.
  EXPECT_EQ(json.size(), std::string(R"({"name":"","path":"","size":0,"files":0,"children":[]})").size() +
                             200'000 * std::string(R"({"name":"a","path":"","size":0,"files":0,"children":[]})").size());
}

}  // namespace
}  // namespace pellora::scan
