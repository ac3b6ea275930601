// The scan on trees whose paths run past PATH_MAX: everything is counted, no
// record names a path of 4,096 bytes or more, and each recorded folder shows
// what it holds past the limit as one node without a path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scan/assemble.hpp"
#include "scan/temp_tree.hpp"
#include "scan/walk.hpp"
#include "support/deep_folders.hpp"
#include "support/recording_call.hpp"

namespace pellora::scan {
namespace {

using nlohmann::json;
using testing::FolderCursor;
using testing::long_name;
using testing::TempTree;

constexpr std::uint64_t kNow = 1'800'000'000;

bool fits(const std::string& path) { return path.size() < PATH_MAX; }

std::string beyond_name(std::uint64_t items) {
  return std::to_string(items) + (items == 1 ? " item" : " items") + " beyond the path limit";
}

// What the test made, to compare the scan with.
struct Made {
  std::string path;
  std::uint64_t size = 0;
  bool folder = false;
};

struct Model {
  std::vector<Made> entries;

  void folder(const FolderCursor& at) { entries.push_back({at.path(), 0, true}); }
  void file(const std::string& path, std::uint64_t size) { entries.push_back({path, size, false}); }

  static std::string parent_of(const std::string& path) { return path.substr(0, path.rfind('/')); }
  bool below(const std::string& path, const std::string& folder) const { return path.starts_with(folder + "/"); }

  std::set<std::string> recorded(bool folders, const std::string& under) const {
    std::set<std::string> out;
    for (const Made& m : entries) {
      if (m.folder == folders && fits(m.path) && below(m.path, under)) out.insert(m.path);
    }
    return out;
  }

  // What a recorded folder's node for its entries past the limit must show.
  struct Past {
    std::uint64_t size = 0;
    std::uint64_t files = 0;
    std::uint64_t items = 0;
  };
  Past past_of(const std::string& folder) const {
    Past p;
    for (const Made& m : entries) {
      if (fits(m.path) || !below(m.path, folder)) continue;
      // Counted by the deepest recorded folder above it, only.
      std::string owner = parent_of(m.path);
      while (!fits(owner)) owner = parent_of(owner);
      if (owner != folder) continue;
      ++p.items;
      if (!m.folder) {
        ++p.files;
        p.size += m.size;
      }
    }
    return p;
  }
};

// Every "path" text anywhere in a reply.
void all_paths(const json& value, std::vector<std::string>& out) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (key == "path" && member.is_string()) out.push_back(member);
      all_paths(member, out);
    }
  } else if (value.is_array()) {
    for (const json& member : value) all_paths(member, out);
  }
}

// Node paths by kind in the tree: files (category, a path) and folders (children).
void tree_paths(const json& node, std::set<std::string>& files, std::set<std::string>& folders) {
  if (node.contains("children")) {
    folders.insert(node["path"].get<std::string>());
    for (const json& child : node["children"]) tree_paths(child, files, folders);
  } else if (node["path"] != "") {
    files.insert(node["path"].get<std::string>());
  }
}

const json* node_at(const json& root, const std::string& path) {
  if (root["path"] == path) return &root;
  if (!root.contains("children")) return nullptr;
  for (const json& child : root["children"]) {
    const std::string p = child["path"];
    if (p.empty()) continue;
    if (p == path || path.starts_with(p + "/")) return node_at(child, path);
  }
  return nullptr;
}

// A chain of 20 folders of 240-byte names under Downloads, each holding a
// short-named file and a film of a 250-byte name, a 5 GB film at its foot and
// one file near the top. Whatever the fixture folder's own path, some folder
// fits with its short-named file but not with its film: the folders' steps of
// 241 bytes cannot jump over the 245 bytes between the two.
Model make_downloads_chain(const TempTree& t) {
  Model model;
  FolderCursor at(t.root());
  model.file(at.sparse("top.txt", 100), 100);
  at.down("Downloads");
  model.folder(at);
  for (std::uint64_t level = 1; level <= 20; ++level) {
    at.down(long_name("level-" + std::to_string(level) + "-", 240));
    model.folder(at);
    model.file(at.sparse("f.txt", level), level);
    model.file(at.sparse(long_name("film-" + std::to_string(level) + "-", 246) + ".mkv", 1000 * level),
               1000 * level);
  }
  // A large film: named, it would be the biggest file and a large medium.
  model.file(at.sparse("huge.mkv", 5'000'000'000), 5'000'000'000);
  return model;
}

TEST(PathLimit, EverythingIsCountedAndNothingPastTheLimitIsNamed) {
  TempTree t;
  const Model model = make_downloads_chain(t);
  state::CancelFlag cancel{false};
  Assembled a = assemble(walk(t.root(), kNow, ::geteuid(), cancel, nullptr));
  const json r = json::parse(to_json(a.result));

  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  for (const Made& m : model.entries) {
    if (m.folder) continue;
    ++files;
    bytes += m.size;
  }
  EXPECT_EQ(r["totalFiles"], files);
  EXPECT_EQ(r["totalSize"], bytes);
  EXPECT_EQ(r["root"]["files"], files);
  EXPECT_EQ(r["root"]["size"], bytes);
  EXPECT_EQ(r["byCategory"]["video"], (json{{"size", 5'000'210'000}, {"count", 21}}));
  std::map<std::string, json> by_ext;
  for (const json& e : r["byExtension"]) by_ext[e["ext"]] = e;
  EXPECT_EQ(by_ext["mkv"], (json{{"ext", "mkv"}, {"size", 5'000'210'000}, {"count", 21}}));
  EXPECT_EQ(r["byAge"][0]["count"], files);

  // The fixture crosses the limit on the way down, in a folder that keeps
  // its short-named file and loses its film.
  const std::set<std::string> kept_files = model.recorded(false, t.root());
  ASSERT_LT(kept_files.size(), files);
  bool split_folder = false;
  for (const Made& m : model.entries) {
    if (m.folder && fits(m.path) && fits(m.path + "/f.txt") && !fits(m.path + "/" + long_name("film-1-", 246) + ".mkv")) {
      split_folder = true;
    }
  }
  ASSERT_TRUE(split_folder);

  std::vector<std::string> paths;
  all_paths(r, paths);
  for (const auto& [key, list] : a.bucket_map) {
    for (const state::BucketFile& f : list.files()) paths.push_back(f.path);
  }
  for (const std::string& p : paths) EXPECT_LT(p.size(), std::size_t{PATH_MAX}) << p.substr(0, 80);

  // What fits is recorded exactly, file by file and folder by folder.
  std::set<std::string> tree_files;
  std::set<std::string> tree_folders;
  tree_paths(r["root"], tree_files, tree_folders);
  EXPECT_EQ(tree_files, kept_files);
  std::set<std::string> kept_folders = model.recorded(true, t.root());
  kept_folders.insert(t.root());
  EXPECT_EQ(tree_folders, kept_folders);

  // Each recorded folder shows its part past the limit as one node.
  int past_nodes = 0;
  for (const std::string& folder : kept_folders) {
    SCOPED_TRACE(folder.substr(t.root().size()).substr(0, 40));
    const Model::Past past = model.past_of(folder);
    const json* node = node_at(r["root"], folder);
    ASSERT_NE(node, nullptr);
    std::vector<json> pathless;
    for (const json& child : (*node)["children"]) {
      if (child["path"] == "") pathless.push_back(child);
    }
    if (past.items == 0) {
      EXPECT_TRUE(pathless.empty());
      continue;
    }
    ++past_nodes;
    ASSERT_EQ(pathless.size(), 1u);
    EXPECT_EQ(pathless[0], (json{{"name", beyond_name(past.items)},
                                 {"path", ""},
                                 {"size", past.size},
                                 {"files", past.files},
                                 {"category", "other"}}));
  }
  EXPECT_GE(past_nodes, 1);

  // Only what can be named is offered: lists and buckets hold recorded files.
  ASSERT_FALSE(r["biggest"].empty());
  EXPECT_NE(r["biggest"][0]["name"], "huge.mkv");
  for (const json& b : r["biggest"]) EXPECT_TRUE(kept_files.contains(b["path"]));
  const std::set<std::string> downloads = model.recorded(false, t.path("Downloads"));
  std::uint64_t downloads_size = 0;
  for (const Made& m : model.entries) {
    if (!m.folder && downloads.contains(m.path)) downloads_size += m.size;
  }
  json wins;
  for (const json& w : r["quickWins"]) wins[w["key"].get<std::string>()] = w;
  EXPECT_EQ(wins["downloads"]["count"], downloads.size());
  EXPECT_EQ(wins["downloads"]["size"], downloads_size);
  EXPECT_FALSE(wins.contains("largeMedia") || wins.contains("oldLarge"));
  std::set<std::string> listed;
  for (const state::BucketFile& f : a.bucket_map.at("downloads").files()) listed.insert(f.path);
  EXPECT_EQ(listed, downloads);
}

// The node past the limit is one child among the others: ranked by size, and
// grouped with the smallest when the folder has more than 60 children.
TEST(PathLimit, ThePastLimitNodeIsRankedAndGroupedLikeAnyChild) {
  struct Case {
    const char* what;
    std::uint64_t past_size;
    std::size_t past_at;  // its place among the children, 60 for inside the grouping node
    json grouping;
  };
  const Case cases[] = {
      {"larger than all", 1000, 0, {{"name", "2 smaller items"}, {"size", 3}, {"files", 2}}},
      {"smaller than all", 0, 60, {{"name", "2 smaller items"}, {"size", 1}, {"files", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree t;
    FolderCursor at(t.root());
    // A folder whose path leaves room for names of 3 bytes, not of 40.
    at.down_to(PATH_MAX - 1 - 20);
    for (int i = 1; i <= 61; ++i) at.sparse("f" + std::to_string(i), static_cast<std::uint64_t>(i));
    at.sparse(long_name("too-long-", 40), c.past_size);
    ASSERT_FALSE(fits(at.path_of(long_name("too-long-", 40))));

    state::CancelFlag cancel{false};
    const json r = json::parse(to_json(assemble(walk(t.root(), kNow, ::geteuid(), cancel, nullptr)).result));
    const json* folder = node_at(r["root"], at.path());
    ASSERT_NE(folder, nullptr);
    const json& children = (*folder)["children"];
    ASSERT_EQ(children.size(), 61u);
    const json& grouping = children[60];
    EXPECT_EQ(grouping["name"], c.grouping["name"]);
    EXPECT_EQ(grouping["size"], c.grouping["size"]);
    EXPECT_EQ(grouping["files"], c.grouping["files"]);
    if (c.past_at < 60) {
      EXPECT_EQ(children[c.past_at]["name"], beyond_name(1));
      EXPECT_EQ(children[c.past_at]["size"], c.past_size);
    }
    for (std::size_t i = 0; i < 60; ++i) {
      if (i != c.past_at) {
        EXPECT_NE(children[i]["path"], "") << i;
      }
    }
    EXPECT_EQ((*folder)["files"], 62);
  }
}

// Progress past the limit names the deepest recorded folder above.
TEST(PathLimit, ProgressPastTheLimitNamesTheDeepestRecordedFolder) {
  TempTree t;
  FolderCursor at(t.root());
  std::string deepest_recorded;
  for (int level = 0; level < 20; ++level) {
    if (fits(at.path())) deepest_recorded = at.path();
    at.down(long_name("level-" + std::to_string(level) + "-"));
  }
  ASSERT_FALSE(fits(at.path()));
  for (int i = 0; i < 1000; ++i) at.sparse("f" + std::to_string(i), 1);

  testing::RecordingSink sink;
  state::CancelFlag cancel{false};
  const WalkOutput out = walk(t.root(), kNow, ::geteuid(), cancel, &sink);
  EXPECT_EQ(out.root.files, 1000u);
  const auto events = sink.events();
  ASSERT_EQ(events.size(), 2u);
  for (std::size_t i = 0; i < events.size(); ++i) {
    const json p = json::parse(events[i].second);
    EXPECT_EQ(p["files"], 500 * (i + 1));
    EXPECT_EQ(p["path"], deepest_recorded);
  }
}

}  // namespace
}  // namespace pellora::scan
