// The self-updater end to end below the window: a feed on the loopback host,
// releases signed by minisign, and an installed program in a scratch folder
// that the updater replaces (never the build's own executables).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "actions/as_nobody.hpp"
#include "actions/scratch.hpp"
#include "json/outside_json.hpp"
#include "shell/updater/feed_server.hpp"
#include "shell/updater/minisign_tool.hpp"
#include "shell/updater/update_service.hpp"
#include "support/many_keys.hpp"
#include "support/recording_call.hpp"

namespace pellora::shell::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Answer;
using testing::Delivery;
using testing::MinisignKey;
using testing::read_file;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitized builds run slower, and the many-keys check widens its time bound from 3 to 30 seconds
// for them.
constexpr bool kSlowBuild = true;
#else
constexpr bool kSlowBuild = false;
#endif

// The installed script prints 1.1.3, the same version the settings give as current.
const std::string old_program = "#!/bin/sh\necho 1.1.3\n";
// Large enough to arrive in many reads.
const std::string new_program = "#!/bin/sh\necho 1.2.0\nexit 0\n" + std::string(300'000, '#') + "\n";

// Records each download callback as its formatted message. Every push and every read of the list
// takes the mutex, so the test can read messages while the download reports.
class Progress : public DownloadProgress {
 public:
  void started(std::optional<std::uint64_t> length) override { push(started_message(length)); }
  void received(std::uint64_t bytes) override { push(progress_message(bytes)); }
  void finished() override { push(finished_message()); }
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  void push(std::string m) {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(m));
  }
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

// Runs the program through the shell and gathers its output in 256-byte reads; returns empty if
// popen fails.
std::string run_and_read(const std::string& program) {
  std::string out;
  if (FILE* p = ::popen(program.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    ::pclose(p);
  }
  return out;
}

class UpdateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = scratch_.file("app/pellora-disk", old_program);
    ::chmod(exe_.c_str(), 0755);
    // The settings point at the loopback feed, the trusted key, version 1.1.3, target
    // linux-x86_64, the scratch executable, and a launcher path under bin that no file holds
    // unless a test writes one.
    settings_ = {feed_.feed_url(), key_.public_base64(), "1.1.3", "linux-x86_64", exe_, scratch_.path("bin/pkexec")};
  }

  // Publishes `version` with its download at /files/NAME, signed as given;
  // returns the feed's text.
  std::string publish(const std::string& version, const std::string& signature_text, const std::string& name = "release") {
    nlohmann::ordered_json j;
    j["version"] = version;
    j["notes"] = "Faster scans.";
    j["pub_date"] = "2025-03-01T10:00:00Z";
    // The darwin entry carries a signature of "x", which is not valid, so checking the Linux offer
    // must not depend on other platforms' entries.
    j["platforms"]["darwin-x86_64"] = {{"url", "https://dl.example/mac"}, {"signature", "x"}};
    j["platforms"]["linux-x86_64"] = {{"url", feed_.file_url(name)}, {"signature", testing::base64(signature_text)}};
    feed_.set_feed(200, j.dump());
    return j.dump();
  }

  // Each call makes a new service with the given settings, sharing the fixture's runtime.
  UpdateService service() { return UpdateService(settings_, runtime_); }

  static Answer wait(const std::shared_ptr<testing::RecordingResponder>& responder) { return responder->wait(120s); }

  Answer check(UpdateService& s) {
    auto responder = std::make_shared<testing::RecordingResponder>();
    s.check(commands::Reply(responder));
    return wait(responder);
  }

  // Gives 0 when the answer is not a record with a rid, so a later install receives an id that was
  // never offered and fails.
  std::uint64_t offered_rid(UpdateService& s) {
    const Answer a = check(s);
    EXPECT_TRUE(a.ok) << a.text;
    const auto record = nlohmann::json::parse(a.text, nullptr, false);
    return record.is_object() && record.contains("rid") ? record["rid"].get<std::uint64_t>() : 0;
  }

  Answer install(UpdateService& s, std::uint64_t rid, std::shared_ptr<Progress> progress = nullptr) {
    auto responder = std::make_shared<testing::RecordingResponder>();
    // With no progress sink given, a fresh Progress is used so every install has one.
    s.download_and_install(rid, progress ? progress : std::make_shared<Progress>(), commands::Reply(responder));
    return wait(responder);
  }

  // Nothing was replaced and nothing was left beside the program.
  void expect_untouched() {
    EXPECT_EQ(read_file(exe_), old_program);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(scratch_.path("app"))) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"pellora-disk"});
  }

  // The trusted key is the one whose public half the settings hold; other signs with a key the
  // service does not know.
  const MinisignKey& key_ = testing::test_keys().trusted;
  const MinisignKey& other_ = testing::test_keys().other;
  testing::Scratch scratch_;
  testing::FeedServer feed_;
  commands::TaskRuntime runtime_;
  UpdaterSettings settings_;
  std::string exe_;
};

TEST_F(UpdateServiceTest, ASignedNewerReleaseIsOfferedInstalledAndReported) {
  publish("1.2.0", key_.sign(new_program));
  feed_.set_file("release", new_program);
  auto s = service();

  const Answer checked = check(s);
  ASSERT_TRUE(checked.ok) << checked.text;
  const auto record = nlohmann::ordered_json::parse(checked.text);
  std::vector<std::string> keys;
  for (const auto& [k, v] : record.items()) keys.push_back(k);
  // The record's members must come in exactly this order, not just be present.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"available", "currentVersion", "version", "date", "body", "rawJson", "rid"}));
  EXPECT_EQ(record["available"], true);
  EXPECT_EQ(record["currentVersion"], "1.1.3");
  EXPECT_EQ(record["version"], "1.2.0");
  EXPECT_EQ(record["date"], "2025-03-01T10:00:00Z");
  EXPECT_EQ(record["body"], "Faster scans.");
  EXPECT_EQ(record["rawJson"]["platforms"]["darwin-x86_64"]["url"], "https://dl.example/mac");
  ASSERT_TRUE(record["rid"].is_number_unsigned());

  auto progress = std::make_shared<Progress>();
  const Answer installed = install(s, record["rid"].get<std::uint64_t>(), progress);
  ASSERT_TRUE(installed.ok) << installed.text;
  // A finished installation answers the text "null".
  EXPECT_EQ(installed.text, "null");
  EXPECT_EQ(read_file(exe_), new_program);
  struct stat st {};
  ::stat(exe_.c_str(), &st);
  // The replacement keeps the 0755 the SetUp gave the old program.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // Running the replaced file proves the new script is in place and executable.
  EXPECT_EQ(run_and_read(exe_), "1.2.0\n");

  const auto messages = progress->messages();
  // Three messages is the least possible: the start, at least one progress event, and the finish.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(), started_message(new_program.size()));
  EXPECT_EQ(messages.back(), finished_message());
  std::uint64_t received = 0;
  // The messages between the first and the last must all be progress events whose chunk lengths
  // add up to the program's full size.
  for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
    const auto m = nlohmann::json::parse(messages[i]);
    ASSERT_EQ(m["event"], "Progress");
    received += m["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(received, new_program.size());
}

TEST_F(UpdateServiceTest, WhereOnlyAnAdministratorMayWriteTheCheckedDownloadGoesToTheLauncher) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the unprivileged user runs in a fork, which ThreadSanitizer does not follow";
#endif
  // The program's folder is root's; the user is not. The launcher stands in
  // for pkexec: it records what it was given and answers that the step
  // installed it.
  const std::string records = scratch_.folder("records");
  // The records folder belongs to nobody, so the launcher, run by nobody, can write its records
  // there.
  ASSERT_EQ(::chown(records.c_str(), testing::kNobody, testing::kNobody), 0);
  // The fake launcher writes its arguments, one per line, to args and its standard input to input;
  // it installs nothing.
  settings_.launcher = scratch_.file(
      "bin/pkexec", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + records + "/args\ncat > " + records + "/input\n");
  ::chmod(settings_.launcher.c_str(), 0755);
  const std::string signature = key_.sign(new_program);
  publish("1.2.0", signature);
  std::string tampered = new_program;
  tampered[100] = 'x';
  const struct {
    const char* name;
    std::string served;
    std::string answer;
  } cases[] = {
      {"a download that does not match: nobody is asked for a password", tampered,
       "the update does not match its signature"},
      {"the checked download", new_program, "null"},
  };
  // The tampered case runs first, so after it args must not exist yet. A download that fails its
  // signature never reaches the launcher.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    feed_.set_file("release", c.served);
    const int status = testing::run_as_nobody([&] {
      commands::TaskRuntime runtime;
      UpdateService s(settings_, runtime);
      const Answer installed = install(s, offered_rid(s));
      return installed.text == c.answer ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    // The executable keeps the old program in both cases, because installing is left to the
    // launcher, which here only records.
    EXPECT_EQ(read_file(exe_), old_program);
    EXPECT_EQ(testing::exists_no_follow(records + "/args"), c.answer == "null");
  }
  // The launcher gets the executable, then --install-update, the executable again, and the
  // signature file in base64; the checked download itself comes on its standard input.
  EXPECT_EQ(read_file(records + "/args"),
            exe_ + "\n--install-update\n" + exe_ + "\n" + testing::base64(signature) + "\n");
  EXPECT_EQ(read_file(records + "/input"), new_program);
}

TEST_F(UpdateServiceTest, ALegacySignatureIsAccepted) {
  // Passing true as the second argument asks the test key for a legacy signature.
  publish("1.2.0", key_.sign(new_program, true));
  feed_.set_file("release", new_program);
  auto s = service();
  const Answer installed = install(s, offered_rid(s));
  ASSERT_TRUE(installed.ok) << installed.text;
  EXPECT_EQ(read_file(exe_), new_program);
}

TEST_F(UpdateServiceTest, DownloadsThatAreNotExactlyTheSignedReleaseReplaceNothing) {
  std::string tampered = new_program;
  tampered[200] = 'x';
  std::string altered_comment = key_.sign(new_program, false, "timestamp:1700000000\tfile:pellora-disk");
  // "pellora-disk" has 12 characters and is replaced by another 12, so the signature keeps its
  // shape while its trusted comment changes after signing.
  altered_comment.replace(altered_comment.find("pellora-disk"), 12, "pellora-evil");
  const struct {
    const char* name;
    std::string signature;
    std::string served;
    Delivery delivery;
    std::string error;
  } cases[] = {
      {"tampered", key_.sign(new_program), tampered, Delivery::Whole, "the update does not match its signature"},
      {"wrong key", other_.sign(new_program), new_program, Delivery::Whole,
       "the update is signed with a key this application does not trust"},
      {"trusted comment altered", altered_comment, new_program, Delivery::Whole,
       "the trusted comment of the update's signature does not match"},
      {"truncated", key_.sign(new_program), new_program, Delivery::Truncated, "the update could not be downloaded"},
  };
  // Each case publishes its own signature, serves its own download, and uses a new service.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish("1.2.0", c.signature);
    feed_.set_file("release", c.served, c.delivery);
    auto s = service();
    const Answer installed = install(s, offered_rid(s));
    ASSERT_FALSE(installed.ok);
    // The answer need only contain the expected error, not equal it.
    EXPECT_NE(installed.text.find(c.error), std::string::npos) << installed.text;
    expect_untouched();
  }
}

TEST_F(UpdateServiceTest, AStalledDownloadIsGivenUpAndCanBeTriedAgain) {
  publish("1.2.0", key_.sign(new_program));
  feed_.set_file("release", new_program, Delivery::Stalled);
  // Short, but long enough that the whole download after it never pauses as long.
  settings_.download_limits.stall_timeout = 3s;
  auto s = service();
  const std::uint64_t rid = offered_rid(s);

  auto first = std::make_shared<testing::RecordingResponder>();
  // The first installation is left running against the stalled download while the second is
  // attempted.
  s.download_and_install(rid, std::make_shared<Progress>(), commands::Reply(first));
  // While it runs, a second installation is refused.
  const Answer second = install(s, rid);
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.text, "an update is already being installed");

  // Waiting for the first answer takes at least the 3-second stall timeout.
  const Answer stalled = wait(first);
  ASSERT_FALSE(stalled.ok);
  EXPECT_EQ(stalled.text, "the update could not be downloaded: the update server did not answer in time");
  expect_untouched();

  // The same rid succeeds once the download is served whole, so a failed installation does not use
  // up the offer.
  feed_.set_file("release", new_program);
  const Answer retried = install(s, rid);
  ASSERT_TRUE(retried.ok) << retried.text;
  EXPECT_EQ(read_file(exe_), new_program);
}

TEST_F(UpdateServiceTest, NothingNewerMeansNull) {
  auto s = service();
  // A 204 with no body means nothing newer.
  feed_.set_feed(204);
  EXPECT_EQ(check(s).text, "null");
  // An equal version and an older one both answer "null".
  for (const char* version : {"1.1.3", "1.0.0"}) {
    publish(version, key_.sign(new_program));
    const Answer a = check(s);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.text, "null") << version;
  }
  // A newer release with downloads for other platforms only.
  nlohmann::ordered_json other_platform;
  other_platform["version"] = "1.2.0";
  other_platform["platforms"]["darwin-x86_64"] = {{"url", "https://dl.example/mac"}, {"signature", "x"}};
  feed_.set_feed(200, other_platform.dump());
  const Answer elsewhere = check(s);
  EXPECT_TRUE(elsewhere.ok) << elsewhere.text;
  EXPECT_EQ(elsewhere.text, "null");
}

TEST_F(UpdateServiceTest, ABuildWithoutAKeyOrFeedSaysUpdatesAreNotSetUp) {
  publish("1.2.0", key_.sign(new_program));
  const UpdaterSettings configured = settings_;
  for (const bool without_key : {true, false}) {
    settings_ = configured;
    (without_key ? settings_.pubkey : settings_.endpoint) = "";
    auto s = service();
    // Not "nothing newer": nothing was asked.
    const Answer a = check(s);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "updates are not set up in this build");
    // Any rid is refused the same way, before the service looks it up.
    const Answer installed = install(s, 1);
    EXPECT_FALSE(installed.ok);
    EXPECT_EQ(installed.text, "updates are not set up in this build");
  }
  // Neither the checks nor the installations reached the feed.
  EXPECT_EQ(feed_.feed_requests(), 0);
}

TEST_F(UpdateServiceTest, FeedFailuresReject) {
  auto s = service();
  feed_.set_feed(500);
  EXPECT_EQ(check(s).text, "the update feed answered HTTP 500");
  publish("1.2.0", "");
  EXPECT_EQ(check(s).text, "release 1.2.0 is not signed");

  // Port 1 on the loopback host, so the connection is refused.
  settings_.endpoint = "http://127.0.0.1:1/dl/disk/latest.json";  // nothing listens there
  auto unreachable = service();
  const Answer a = check(unreachable);
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.text.find("could not be reached"), std::string::npos) << a.text;
}

TEST_F(UpdateServiceTest, AFeedNestedTooDeepOrWithBytesAfterItIsUnreadable) {
  using namespace std::string_literals;
  auto s = service();
  feed_.set_feed(200, "<html>");
  const Answer unreadable = check(s);
  ASSERT_FALSE(unreadable.ok);
  const std::string offer = publish("1.2.0", key_.sign(new_program));
  // The offer without its closing brace, so another member can be appended.
  const std::string members = offer.substr(0, offer.size() - 1);
  // A signed offer with one member 60,000 levels deep (120 KB): the check
  // used to copy and print it and died of a stack overflow.
  const std::string deep = members + R"(,"x":)" + std::string(60'000, '[') + std::string(60'000, ']') + "}";
  // The "s" suffix keeps the NUL inside the string, so the feed really serves bytes after the
  // description.
  for (const std::string& body : {deep, offer + "\0garbage"s}) {
    feed_.set_feed(200, body);
    const Answer a = check(s);
    EXPECT_FALSE(a.ok);
    // Both unreadable feeds get the same answer as a feed that is not JSON at all.
    EXPECT_EQ(a.text, unreadable.text);
  }
  // Publishing again shows the service still works after the refused feeds.
  publish("1.2.0", key_.sign(new_program));
  EXPECT_TRUE(check(s).ok);
}

// An offer with one more member "x" holding `keys`, each once, and the first
// of them again at its end: a feed that is nearly all keys.
std::string with_member_of_keys(const std::string& offer, const std::vector<std::string>& keys) {
  // The offer's closing brace is replaced by a member "x" of those keys, closing both objects.
  return offer.substr(0, offer.size() - 1) + R"(,"x":{)" + testing::members_with_repeat(keys) + "}}";
}

TEST_F(UpdateServiceTest, AFeedOfManyKeysIsCheckedWholeAtOnce) {
  // A hundred thousand short keys, and as many keys of one hash value as fit
  // in the feed's megabyte.
  const struct {
    const char* what;
    std::vector<std::string> keys;
  } cases[] = {
      {"short keys", testing::short_keys(100'000)},
      {"keys of one hash value", testing::one_hash_keys(34'000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string body = with_member_of_keys(publish("1.2.0", key_.sign(new_program)), c.keys);
    // 1 << 20 is 1,048,576 bytes: each body must fit in the feed's megabyte.
    ASSERT_LT(body.size(), std::size_t{1} << 20);
    feed_.set_feed(200, body);
    auto s = service();
    auto responder = std::make_shared<testing::RecordingResponder>();
    s.check(commands::Reply(responder));
    // A bound for a check that looks each key up among all before it, or
    // among all of its hash value (nine and twenty seconds and more here),
    // not a speed check: the reading is measured in bench/.
    const Answer a = responder->wait(std::chrono::seconds(kSlowBuild ? 30 : 3));
    ASSERT_TRUE(a.ok) << a.text;
    // Read back as the check read the feed: the library's own ordered reader
    // is the slow kind.
    const auto read_back = json::parse_outside_ordered(a.text, {.max_bytes = a.text.size()});
    ASSERT_TRUE(read_back.has_value());
    const auto& record = *read_back;
    EXPECT_EQ(record["version"], "1.2.0");
    // Handed to the page whole, in the feed's order, a repeated key in its first place.
    const auto& x = record["rawJson"]["x"];
    // x holds one member per distinct key: the repeat at the end adds none.
    ASSERT_EQ(x.size(), c.keys.size());
    std::size_t at = 0;
    for (auto it = x.begin(); it != x.end(); ++it, ++at) {
      ASSERT_EQ(it.key(), c.keys[at]) << at;
      // Each key must appear in the published order. Position 0 holds 1 and every other position
      // holds 0.
      ASSERT_EQ(it.value(), at == 0 ? 1 : 0) << at;
    }
  }
}

TEST_F(UpdateServiceTest, RefusalsComeBeforeAnyDownload) {
  publish("1.2.0", key_.sign(new_program));
  feed_.set_file("release", new_program);

  auto s = service();
  // 999 was never offered by this service, so it is refused before any check.
  const Answer unknown = install(s, 999);
  EXPECT_EQ(unknown.text, "no such update: check for updates again");

  // The program's name now holds a link: refused, and nothing fetched.
  const std::uint64_t rid = offered_rid(s);
  // The offer is taken first; only then is the executable swapped for a link, so the refusal must
  // come at install time.
  fs::remove(exe_);
  fs::create_symlink(scratch_.file("elsewhere/victim", old_program), exe_);
  const Answer refused = install(s, rid);
  EXPECT_FALSE(refused.ok);
  // No download was fetched for the refused installation.
  EXPECT_EQ(feed_.downloads(), 0);
  EXPECT_EQ(read_file(scratch_.path("elsewhere/victim")), old_program);
}

TEST_F(UpdateServiceTest, DownloadsBeyondTheLimitsOrToOtherSchemesAreRefused) {
  publish("1.2.0", key_.sign(new_program), "moved");
  // The download address at "moved" redirects to a file: URL, which must not be followed.
  feed_.set_redirect("moved", "file:///etc/passwd");
  {
    auto s = service();
    const Answer a = install(s, offered_rid(s));
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.text.find("the update could not be downloaded"), std::string::npos) << a.text;
    expect_untouched();
  }
  publish("1.2.0", key_.sign(new_program));
  feed_.set_file("release", new_program);
  // A 1000-byte limit against a download of over 300,000 bytes.
  settings_.download_limits.max_bytes = 1000;
  auto s = service();
  const Answer a = install(s, offered_rid(s));
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.text.find("too large"), std::string::npos) << a.text;
  expect_untouched();
}

}  // namespace
}  // namespace pellora::shell::updater
