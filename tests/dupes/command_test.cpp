// find_duplicates through the dispatcher and the real command table: arguments,
// the folder test and the stop flag, the reply's JSON and the events.
#include <gtest/gtest.h>

#include <set>

#include "commands/dispatch.hpp"
#include "commands/task_runtime.hpp"
#include "support/recording_call.hpp"
#include "temp_tree.hpp"

namespace pellora::dupes {
namespace {

using commands::Call;
using commands::Reply;
using testing::pattern_bytes;
using testing::RecordingResponder;
using testing::RecordingSink;
using testing::TempTree;

// Each call goes through dispatch_or_reject with a fresh RecordingResponder and blocks in wait()
// for the answer. All calls share env_'s ScanState, so a cancel_scan in one call sets the flag
// that a later find_duplicates sees.
class FindDuplicatesCommand : public ::testing::Test {
 protected:
  testing::Answer call(std::string name, nlohmann::json args, std::shared_ptr<commands::EventSink> window = nullptr) {
    auto responder = std::make_shared<RecordingResponder>();
    commands::dispatch_or_reject(Call{std::move(name), std::move(args), std::move(window), nullptr, Reply(responder)},
                                 env_);
    return responder->wait();
  }
  // Reads the shared cancel flag directly, without dispatching a command.
  bool cancel_flag() const { return state::is_cancelled(*env_.state->cancel); }

  // runtime_ is declared before env_, which stores its address, so it is built first and destroyed
  // last.
  commands::TaskRuntime runtime_;
  commands::CommandEnv env_{std::make_shared<state::ScanState>(), &runtime_, nullptr};
};

TEST_F(FindDuplicatesCommand, APathThatIsNotAFolderFailsAndLeavesAStopPending) {
  TempTree tree;
  const std::string file = tree.file("file", "x");
  std::filesystem::create_symlink(file, tree.path("link-to-file"));
  // The last names the tree's folder followed by a NUL: never read as the folder.
  for (const std::string& path : {file, tree.path("missing"), tree.path("link-to-file"), std::string(),
                                  tree.root() + std::string(1, '\0') + "x"}) {
    SCOPED_TRACE(path);
    // cancel_scan answers ok and sets the flag before each rejected search.
    ASSERT_TRUE(call("cancel_scan", nlohmann::json::object()).ok);
    const auto answer = call("find_duplicates", {{"path", path}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "not a folder");
    // A path rejected as no folder leaves the flag exactly as cancel_scan set it.
    EXPECT_TRUE(cancel_flag());
  }
  // The next search on a folder (here through a link) clears it and completes.
  std::filesystem::create_directory_symlink(tree.root(), tree.path("link-to-root"));
  // A link to the folder is accepted; this search clears the pending stop and finishes ok.
  const auto answer = call("find_duplicates", {{"path", tree.path("link-to-root")}});
  EXPECT_TRUE(answer.ok) << answer.text;
  EXPECT_FALSE(cancel_flag());
}

// The refusal names the file system type, so "/proc/self/fd" gets the same text as "/proc".
TEST_F(FindDuplicatesCommand, AFolderOfAKernelFileSystemIsRefusedByItsType) {
  for (const auto& [path, text] : std::vector<std::pair<std::string, std::string>>{
           {"/proc", "proc is a kernel file system, not files on a disk"},
           {"/proc/self/fd", "proc is a kernel file system, not files on a disk"},
           {"/sys/kernel", "sysfs is a kernel file system, not files on a disk"}}) {
    const auto answer = call("find_duplicates", {{"path", path}, {"minSize", 0}});
    EXPECT_FALSE(answer.ok) << path;
    EXPECT_EQ(answer.text, text);
  }
}

// a and b are identical files of 1,048,576 bytes, and c and d are identical files one byte
// shorter. The default, or a null minSize, admits only a and b (1 group). A minSize of 1,048,575
// admits both pairs (2 groups), and 1,048,577 admits none.
TEST_F(FindDuplicatesCommand, MinSizeDefaultsTo1MiBAndMustBeAnUnsignedInteger) {
  TempTree tree;
  tree.file("a", pattern_bytes(1'048'576, 1));
  tree.file("b", pattern_bytes(1'048'576, 1));
  tree.file("c", pattern_bytes(1'048'575, 2));
  tree.file("d", pattern_bytes(1'048'575, 2));
  struct Case {
    nlohmann::json args;
    bool ok;
    std::size_t groups;
    std::string error;
  } cases[] = {
      {{{"path", tree.root()}}, true, 1, ""},
      {{{"path", tree.root()}, {"minSize", nullptr}}, true, 1, ""},
      {{{"path", tree.root()}, {"minSize", 1'048'575}}, true, 2, ""},
      {{{"path", tree.root()}, {"minSize", 1'048'577}}, true, 0, ""},
      {{{"path", tree.root()}, {"minSize", -1}},
       false, 0, "invalid args `minSize` for command `find_duplicates`: invalid value: integer `-1`, expected u64"},
      {{{"path", tree.root()}, {"minSize", 1.5}},
       false, 0, "invalid args `minSize` for command `find_duplicates`: invalid type: floating point `1.5`, expected u64"},
      {{{"minSize", 0}},
       false, 0, "invalid args `path` for command `find_duplicates`: command find_duplicates missing required key path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const auto answer = call("find_duplicates", c.args);
    ASSERT_EQ(answer.ok, c.ok) << answer.text;
    if (c.ok) {
      // A successful reply parses as a JSON array whose length is the number of duplicate groups.
      EXPECT_EQ(nlohmann::json::parse(answer.text).size(), c.groups);
    } else {
      // Error texts are compared whole, including the argument's name and the expected type.
      EXPECT_EQ(answer.text, c.error);
    }
  }
}

// Three files hold "abc", but "b\xff" is left out, so a single group of two files remains.
TEST_F(FindDuplicatesCommand, RepliesCompactJsonWithKeysInDeclaredOrderAndSendsEvents) {
  TempTree tree;
  tree.file("sub/a", "abc");
  tree.file("c", "abc");
  // Opened by the text the reply would name, which names nothing here: left
  // out rather than reported under a path that is another file's or none.
  tree.file("b\xff", "abc");
  auto sink = std::make_shared<RecordingSink>();
  const auto answer = call("find_duplicates", {{"path", tree.root()}, {"minSize", 0}}, sink);
  ASSERT_TRUE(answer.ok) << answer.text;
  const auto reply = nlohmann::ordered_json::parse(answer.text);
  // Dumping the parsed reply again reproduces the text exactly, which shows it has no whitespace;
  // ordered_json keeps the key order for the checks below.
  EXPECT_EQ(reply.dump(), answer.text);  // compact
  ASSERT_EQ(reply.size(), 1u);
  const auto& group = reply[0];
  std::vector<std::string> keys;
  for (const auto& [k, v] : group.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"hash", "size", "wasted", "files"}));
  // This is the same hex digest that digest_test expects for the three bytes "abc".
  EXPECT_EQ(group["hash"], "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
  EXPECT_EQ(group["size"], 3);
  // For two files of 3 bytes each, wasted is 3.
  EXPECT_EQ(group["wasted"], 3);
  std::set<std::string> files;
  for (const auto& f : group["files"]) {
    std::vector<std::string> file_keys;
    for (const auto& [k, v] : f.items()) file_keys.push_back(k);
    EXPECT_EQ(file_keys, (std::vector<std::string>{"name", "path"}));
    files.insert(f["path"].get<std::string>());
  }
  EXPECT_EQ(files, (std::set<std::string>{tree.path("sub/a"), tree.path("c")}));
  // The sink receives exactly two dupe-progress events, both with the payload "[0,0]".
  EXPECT_EQ(sink->events(), (std::vector<std::pair<std::string, std::string>>{{"dupe-progress", "[0,0]"},
                                                                              {"dupe-progress", "[0,0]"}}));
}

}  // namespace
}  // namespace pellora::dupes
