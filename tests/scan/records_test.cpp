// The JSON form of the scan records: key order, left-out versus null.
#include <gtest/gtest.h>

#include "scan/records.hpp"

namespace pellora::scan {
namespace {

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
  group.name = "1 smaller items";
  group.category = Category::Other;
  folder.children->push_back(std::move(group));
  EXPECT_EQ(to_json(folder),
            R"({"name":"d","path":"/t/d","size":5,"files":1,"modified":7,"children":[)"
            R"({"name":"a\"b","path":"/t/d/a\"b","size":5,"files":1,"category":"pdf"},)"
            R"({"name":"1 smaller items","path":"","size":0,"files":0,"category":"other"}]})");

  ScanNode empty;
  empty.name = "e";
  empty.path = "e";
  empty.children.emplace();
  EXPECT_EQ(to_json(empty), R"({"name":"e","path":"e","size":0,"files":0,"children":[]})");
}

TEST(Records, QuickWinFileWritesNullTimes) {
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
  EXPECT_EQ(json.size(), std::string(R"({"name":"","path":"","size":0,"files":0,"children":[]})").size() +
                             200'000 * std::string(R"({"name":"a","path":"","size":0,"files":0,"children":[]})").size());
}

}  // namespace
}  // namespace pellora::scan
