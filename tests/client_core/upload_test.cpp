// Uploads end to end against the stand-in vendor server: what goes over the
// wire, and how every failure ends.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "actions/scratch.hpp"
#include "client_core/transfer.hpp"
#include "client_core/wire.hpp"

namespace plv::client_core {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using pellora::testing::pattern_bytes;
using pellora::testing::Scratch;
using pellora::testing::VendorServerProcess;
using pellora::testing::WireRequest;
using pellora::testing::write_file;
using Strings = std::vector<std::string>;

// expect_conventions looks for this token in the Authorization line of every POST.
constexpr const char* kToken = "tok-3f9a";

class UploadTest : public ::testing::Test {
 protected:
  UploadTest() {
    // The sleep hook records each retry wait instead of sleeping. It then runs between_attempts,
    // the one point where a test can act after a failed attempt and before the next.
    settings.sleep = [this](std::chrono::milliseconds d) {
      waits.push_back(d);
      if (between_attempts) between_attempts();
    };
  }

  std::expected<std::uint64_t, XferError> upload(const std::string& path, const std::string& name,
                                                 const std::optional<std::string>& folder = std::nullopt,
                                                 const std::string& token = kToken) {
    // Each upload goes to the server's API base with the fixture's settings. The folder defaults
    // to none and the token to kToken.
    return upload_file(CoreConfig{server.api_base()}, token, path, name, folder, {}, settings);
  }

  std::string file_of(std::size_t size, const std::string& name = "data.bin") {
    const std::string path = scratch.path(name);
    // Writes size pattern bytes under name in the scratch folder and returns the full path.
    write_file(path, pattern_bytes(size));
    return path;
  }

  // The requests the server logged, in order. Tests that loop call server.reset() first, so each
  // case sees only its own requests.
  std::vector<WireRequest> wire() { return pellora::testing::wire_of(server); }

  VendorServerProcess server;
  Scratch scratch;
  TransferSettings settings;
  std::vector<std::chrono::milliseconds> waits;
  // Left empty unless a test needs something to change between attempts.
  std::function<void()> between_attempts;
};

// Checks the conventions of every request: the bearer header and JSON only on
// API requests, the body's length announced exactly.
void expect_conventions(const std::vector<WireRequest>& wire, const std::string& token = kToken) {
  for (const WireRequest& w : wire) {
    // Content-Length must match the body the server actually got, and no Expect header may be
    // sent.
    EXPECT_TRUE(w.has_header_line("Content-Length: " + std::to_string(w.body.size()))) << w.head;
    EXPECT_FALSE(w.has_header("Expect")) << w.head;
    // POSTs are the API calls and carry the token as JSON. PUTs go to presigned addresses and must
    // carry no Authorization at all.
    if (w.method == "POST") {
      EXPECT_TRUE(w.has_header_line("Authorization: Bearer " + token)) << w.head;
      EXPECT_TRUE(w.has_header_line("Content-Type: application/json")) << w.head;
    } else {
      EXPECT_FALSE(w.has_header("Authorization")) << w.head;
    }
  }
}

TEST_F(UploadTest, SingleShotAtTheLimitWithTheTypeOfItsName) {
  // 16,777,215 bytes, one below 16 MiB, still goes as a single PUT; the next test's 16,777,216
  // goes multipart.
  const std::string bytes = pattern_bytes(16'777'215);
  const std::string path = scratch.path("IMG_0001.HEIC");
  write_file(path, bytes);

  ::testing::internal::CaptureStderr();
  // The type comes from the given name, not from the file's .HEIC path, and the UTF-8 name is sent
  // as it is.
  auto sent = upload(path, "résumé photo.jpg");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(sent) << to_text(sent.error());
  EXPECT_EQ(*sent, 16'777'215u);
  EXPECT_EQ(err, "");  // nothing, least of all the token or an upload URL

  const auto w = wire();
  ASSERT_EQ(pellora::testing::summaries(w),
            (Strings{"POST /api/storage/upload-url", "PUT " + w[1].path, "POST /api/storage/confirm"}));
  EXPECT_TRUE(w[1].path.starts_with("/presigned/single/"));
  // Keys are written in sorted order, and a missing folder is sent as null.
  EXPECT_EQ(w[0].body, R"({"folderId":null,"mimeType":"image/jpeg","name":"résumé photo.jpg","size":16777215})");
  EXPECT_TRUE(w[1].has_header_line("Content-Type: image/jpeg"));
  EXPECT_TRUE(w[1].body == bytes);
  // The key is whatever the server chose. It is read back from the confirm body and looked up in
  // the server's stored files.
  const std::string key = json::parse(w[2].body)["key"];
  EXPECT_EQ(w[2].body, R"({"folderId":null,"key":")" + key + R"(","name":"résumé photo.jpg"})");
  expect_conventions(w);
  EXPECT_EQ(server.files()[key]["size"], 16'777'215);
}

TEST_F(UploadTest, MultipartFromOneByteMore) {
  server.configure({{"partSize", 8'388'608}});
  const std::string bytes = pattern_bytes(16'777'216);
  const std::string path = scratch.path("big.bin");
  write_file(path, bytes);

  auto sent = upload(path, "big.bin", "fold-1");
  ASSERT_TRUE(sent) << to_text(sent.error());
  EXPECT_EQ(*sent, 16'777'216u);

  const auto w = wire();
  ASSERT_EQ(w.size(), 7u);
  // The order is create, one status request, then for each part a sign for that part alone
  // followed by its PUT, then complete.
  EXPECT_EQ(pellora::testing::summaries(w),
            (Strings{"POST /api/storage/multipart/create", "POST /api/storage/multipart/status",
                     "POST /api/storage/multipart/sign", "PUT " + w[3].path, "POST /api/storage/multipart/sign",
                     "PUT " + w[5].path, "POST /api/storage/multipart/complete"}));
  EXPECT_EQ(w[0].body, R"({"folderId":"fold-1","mimeType":"application/octet-stream","name":"big.bin","size":16777216})");
  const json status = json::parse(w[1].body);
  const std::string key = status["key"];
  const std::string id = status["uploadId"];
  EXPECT_EQ(w[1].body, R"({"key":")" + key + R"(","uploadId":")" + id + R"("})");
  EXPECT_EQ(w[2].body, R"({"key":")" + key + R"(","partNumbers":[1],"uploadId":")" + id + R"("})");
  EXPECT_EQ(w[4].body, R"({"key":")" + key + R"(","partNumbers":[2],"uploadId":")" + id + R"("})");
  EXPECT_EQ(w[6].body, R"({"folderId":"fold-1","key":")" + key + R"(","name":"big.bin","uploadId":")" + id + R"("})");
  EXPECT_TRUE(w[3].body == bytes.substr(0, 8'388'608));
  EXPECT_TRUE(w[5].body == bytes.substr(8'388'608));
  // Part PUTs carry no Content-Type, unlike the single PUT.
  EXPECT_FALSE(w[3].has_header("Content-Type"));
  expect_conventions(w);
  EXPECT_EQ(server.files()[key]["size"], 16'777'216);
}

TEST_F(UploadTest, StoredPartsAreSkipped) {
  server.configure({{"partSize", 5'000'000}, {"partCount", 4}});
  // The status answer says parts 1 and 3 are already stored. So of four 5,000,000-byte parts only
  // 2 and 4 are signed and sent, and part 4 is the last 2,000,000 bytes from offset 15,000,000.
  server.add_faults(json::array({{{"path", "/api/storage/multipart/status"}, {"status", 200},
                                  {"body", R"({"parts":[1,3]})"}}}));
  const std::string bytes = pattern_bytes(17'000'000);
  ASSERT_TRUE(upload(file_of(17'000'000), "big.bin"));

  std::vector<std::string> puts;
  Strings signs;
  for (const WireRequest& w : wire()) {
    if (w.method == "PUT") puts.push_back(w.body);
    if (w.path == "/api/storage/multipart/sign") signs.push_back(json::parse(w.body)["partNumbers"].dump());
  }
  EXPECT_EQ(signs, (Strings{"[2]", "[4]"}));
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_TRUE(puts[0] == bytes.substr(5'000'000, 5'000'000));
  EXPECT_TRUE(puts[1] == bytes.substr(15'000'000));
}

TEST_F(UploadTest, APartPlanMustFitTheFile) {
  const std::string bytes = pattern_bytes(20'000'000);
  const std::string path = scratch.path("big.bin");
  write_file(path, bytes);
  struct Plan {
    std::uint64_t part_size;
    std::uint32_t count;
    bool uploads;
  };
  const Plan plans[] = {
      {20'000'000, 1, true},   // exactly the file
      {10'000'000, 2, true},   // exactly, in two
      {19'999'999, 2, true},   // a last part of one byte
      {33'554'432, 1, true},   // one part longer than the file
      {9'999'999, 2, false},   // one byte short
      {10'000'000, 3, false},  // a whole part past the end
      {20'000'000, 4'294'967'295u, false},
      {1, 4'294'967'295u, false},
  };
  for (const Plan& p : plans) {
    server.reset();
    // For each plan the server is set to offer that part size and count for the 20,000,000-byte
    // file.
    server.configure({{"partSize", p.part_size}, {"partCount", p.count}});
    auto sent = upload(path, "big.bin");
    const auto w = wire();
    if (p.uploads) {
      ASSERT_TRUE(sent) << p.part_size << " x " << p.count;
      std::string stored;
      for (const WireRequest& r : w) {
        if (r.method == "PUT") stored += r.body;
      }
      // The PUT bodies joined in order must rebuild the file exactly, so a part longer than the
      // file sends only what is left.
      EXPECT_TRUE(stored == bytes) << p.part_size << " x " << p.count;
    } else {
      // Refused before anything is signed or sent.
      ASSERT_FALSE(sent) << p.part_size << " x " << p.count;
      EXPECT_EQ(sent.error(), XferError::Server);
      EXPECT_EQ(pellora::testing::summaries(w), Strings{"POST /api/storage/multipart/create"});
    }
  }
}

TEST_F(UploadTest, NetworkFailureOnTheThirdPartClearsOnTheSecondAttempt) {
  server.configure({{"partSize", 6'000'000}});
  // skip 2 lets two part PUTs through and cuts the third once. With 6,000,000-byte parts, the
  // third is the last 4,777,216 bytes from offset 12,000,000.
  server.add_faults(json::array({{{"path", "/presigned/part/*"}, {"method", "PUT"}, {"action", "cut"}, {"skip", 2}}}));
  const std::string bytes = pattern_bytes(16'777'216);
  ASSERT_TRUE(upload(file_of(16'777'216), "big.bin"));

  std::vector<WireRequest> puts;
  int signs = 0;
  for (const WireRequest& w : wire()) {
    if (w.method == "PUT") puts.push_back(w);
    signs += w.path == "/api/storage/multipart/sign";
  }
  EXPECT_EQ(signs, 3);  // the sign request is not repeated
  ASSERT_EQ(puts.size(), 4u);
  // The retried PUT reuses the same signed address and headers and sends the same bytes again.
  EXPECT_EQ(puts[2].head, puts[3].head);
  EXPECT_TRUE(puts[2].body == bytes.substr(12'000'000));
  EXPECT_TRUE(puts[3].body == puts[2].body);
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{800ms}));
}

TEST_F(UploadTest, EachPartsPutCountsItsOwnAttempts) {
  server.configure({{"partSize", 8'388'608}});
  // The first attempt of each part's PUT fails: each is retried after the
  // first wait, never after the second.
  server.add_faults(json::array({{{"path", "/presigned/part/*"}, {"action", "cut"}},
                                 {{"path", "/presigned/part/*"}, {"action", "cut"}, {"skip", 1}}}));
  ASSERT_TRUE(upload(file_of(16'777'216), "big.bin"));
  // Two 800 ms waits, not 800 then 1600, show that the attempt count starts over for each part.
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{800ms, 800ms}));
}

TEST_F(UploadTest, APartSizeBeyondMemoryIsStreamedFromTheFile) {
  // One part "of" 4 EiB: only the file's 16 MiB are read, a chunk at a time.
  server.add_faults(json::array({{{"path", "/api/storage/multipart/create"}, {"status", 200},
                                  {"body", R"({"key":"k","uploadId":"u","partSize":4611686018427387904,"partCount":1})"}},
                                 {{"path", "/api/storage/multipart/sign"}, {"status", 200},
                                  {"body", json{{"urls", {{{"partNumber", 1}, {"url", server.origin() + "/part"}}}}}.dump()}},
                                 {{"path", "/part"}, {"status", 200}},
                                 {{"path", "/api/storage/multipart/complete"}, {"status", 200}, {"body", "{}"}}}));
  const std::string bytes = pattern_bytes(16'777'216);
  const std::string path = scratch.path("big.bin");
  write_file(path, bytes);
  ASSERT_TRUE(upload(path, "big.bin"));
  const auto w = wire();
  ASSERT_EQ(w.size(), 5u);
  // The length sent is the file's 16,777,216 bytes, not the partSize of 2^62.
  EXPECT_TRUE(w[3].has_header_line("Content-Length: 16777216"));
  EXPECT_TRUE(w[3].body == bytes);
}

TEST_F(UploadTest, RedirectsAreFollowedUpToFive) {
  // Four 307s, each pointing back at the same path, then the normal answer. This stays within the
  // redirect limit, so there is no retry.
  const json to_loop = {{"path", "/api/storage/upload-url"}, {"status", 307}, {"times", 4},
                        {"headers", json::array({json::array({"Location", "/api/storage/upload-url"})})}};
  server.add_faults(json::array({to_loop}));
  ASSERT_TRUE(upload(file_of(10), "x.bin"));
  EXPECT_TRUE(waits.empty());

  // A sixth redirect is one too many: "network", like any request without a usable answer.
  server.reset();
  const json loop = {{"path", "/loop"}, {"status", 307}, {"times", -1},
                     {"headers", json::array({json::array({"Location", "/loop"})})}};
  json first = loop;
  first["path"] = "/api/storage/upload-url";
  // times -1 repeats for every request. The first redirect sends upload-url to /loop, which
  // redirects to itself without end.
  server.add_faults(json::array({first, loop}));
  auto sent = upload(file_of(10), "x.bin");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), XferError::Network);
  EXPECT_EQ(wire().size(), 24u);  // four attempts, each the request and five redirects
  // A redirect overflow gets the full Network schedule of waits.
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{800ms, 1600ms, 3200ms}));
}

TEST_F(UploadTest, FailuresEndWithTheirKind) {
  const std::string small = file_of(1000, "small.txt");
  const std::string big = file_of(16'777'216, "big.bin");
  struct Case {
    const char* what;
    std::string path;
    json fault;
    XferError kind;
    Strings requests;  // by path; PUTs as "PUT"
  };
  // Every kind here is final, so waits stay empty, and requests show how far each case got.
  // 8,388,607 × 2 = 16,777,214 falls short of the 16,777,216-byte file, and 2^63 × 3 wraps past
  // 2^64. Both are refused right after create.
  const Case cases[] = {
      {"401 ends at once, whatever the body", small,
       {{"path", "/api/storage/upload-url"}, {"status", 401}, {"body", "quota exceeded"}}, XferError::Unauthorized,
       {"/api/storage/upload-url"}},
      {"403 on the presigned PUT", small, {{"path", "/presigned/*"}, {"status", 403}}, XferError::VerifyEmail,
       {"/api/storage/upload-url", "PUT"}},
      {"400 naming the quota", big, {{"path", "/api/storage/multipart/create"}, {"status", 400},
                                     {"body", R"({"message":"Quota exceeded"})"}},
       XferError::QuotaExceeded, {"/api/storage/multipart/create"}},
      {"5xx is not retried", small, {{"path", "/api/storage/confirm"}, {"status", 503}}, XferError::Server,
       {"/api/storage/upload-url", "PUT", "/api/storage/confirm"}},
      {"confirm with an empty body", small, {{"path", "/api/storage/confirm"}, {"status", 200}, {"body", ""}},
       XferError::Server, {"/api/storage/upload-url", "PUT", "/api/storage/confirm"}},
      {"complete with 204 and no body", big,
       {{"path", "/api/storage/multipart/complete"}, {"status", 204}, {"body", ""}}, XferError::Server,
       {"/api/storage/multipart/create", "/api/storage/multipart/status", "/api/storage/multipart/sign", "PUT",
        "/api/storage/multipart/sign", "PUT", "/api/storage/multipart/complete"}},
      {"an upload URL answer without url", small,
       {{"path", "/api/storage/upload-url"}, {"status", 200}, {"body", R"({"key":"k"})"}}, XferError::Server,
       {"/api/storage/upload-url"}},
      {"an answer too long to keep", small,
       {{"path", "/api/storage/upload-url"}, {"status", 200},
        {"body", R"({"key":"k","url":"http://127.0.0.1:1/x"})" + std::string(2 << 20, ' ')}},
       XferError::Server, {"/api/storage/upload-url"}},
      {"a sign answer without URLs", big,
       {{"path", "/api/storage/multipart/sign"}, {"status", 200}, {"body", R"({"urls":[]})"}}, XferError::Server,
       {"/api/storage/multipart/create", "/api/storage/multipart/status", "/api/storage/multipart/sign"}},
      {"parts that do not cover the file", big,
       {{"path", "/api/storage/multipart/create"}, {"status", 200},
        {"body", R"({"key":"k","uploadId":"u","partSize":8388607,"partCount":2})"}},
       XferError::Server, {"/api/storage/multipart/create"}},
      {"a part offset that wraps", big,
       {{"path", "/api/storage/multipart/create"}, {"status", 200},
        {"body", R"({"key":"k","uploadId":"u","partSize":9223372036854775808,"partCount":3})"}},
       XferError::Server, {"/api/storage/multipart/create"}},
  };
  for (const Case& c : cases) {
    server.reset();
    server.configure({{"partSize", 8'388'608}});
    server.add_faults(json::array({c.fault}));
    waits.clear();
    auto sent = upload(c.path, "name.bin");
    ASSERT_FALSE(sent) << c.what;
    EXPECT_EQ(sent.error(), c.kind) << c.what;
    Strings requests;
    // Presigned PUT paths change from run to run, so PUTs are compared by method only.
    for (const WireRequest& w : wire()) requests.push_back(w.method == "PUT" ? "PUT" : w.path);
    EXPECT_EQ(requests, c.requests) << c.what;
    EXPECT_TRUE(waits.empty()) << c.what;
  }
}

TEST_F(UploadTest, AFailedStatusRequestIsIgnored) {
  server.configure({{"partSize", 8'388'608}});
  server.add_faults(json::array({{{"path", "/api/storage/multipart/status"}, {"status", 401}}}));
  // A 401 on the status request does not end the upload, and exactly one file ends up stored.
  EXPECT_TRUE(upload(file_of(16'777'216), "big.bin"));
  EXPECT_EQ(server.files().size(), 1u);
}

TEST_F(UploadTest, LocalFailuresSendNothing) {
  scratch.folder("folder");
  // A missing path and a folder both end as Io before any request is made.
  for (const std::string& p : {scratch.path("missing"), scratch.path("folder")}) {
    auto sent = upload(p, "x.bin");
    ASSERT_FALSE(sent) << p;
    EXPECT_EQ(sent.error(), XferError::Io) << p;
  }
  // A token that would add header lines of its own is never sent.
  auto sent = upload(file_of(10), "x.bin", std::nullopt, "tok\r\nX-Admin: 1");
  ASSERT_FALSE(sent);
  // A CR LF in the token ends as Unauthorized, and no request reaches the server.
  EXPECT_EQ(sent.error(), XferError::Unauthorized);
  EXPECT_TRUE(wire().empty());
}

TEST_F(UploadTest, ALinkUploadsItsTarget) {
  const std::string bytes = pattern_bytes(5000, 11);
  write_file(scratch.path("real.bin"), bytes);
  ASSERT_EQ(::symlink("real.bin", scratch.path("link.dat").c_str()), 0);
  // The bytes of the link's target are sent, and the given name notes.txt, not link.dat, sets the
  // type.
  auto sent = upload(scratch.path("link.dat"), "notes.txt");
  ASSERT_TRUE(sent);
  EXPECT_EQ(*sent, 5000u);
  const auto w = wire();
  ASSERT_EQ(w.size(), 3u);
  EXPECT_TRUE(w[1].body == bytes);
  EXPECT_TRUE(w[1].has_header_line("Content-Type: text/plain"));
}

TEST_F(UploadTest, AnEmptyTokenStillSendsTheBearerWord) {
  ASSERT_TRUE(upload(file_of(10), "x.bin", std::nullopt, ""));
  // An empty token still gives the exact line "Authorization: Bearer " on each POST.
  expect_conventions(wire(), "");
}

TEST_F(UploadTest, TheFileReadIsTheOneOpenedEvenIfThePathIsSwapped) {
  const std::string bytes = pattern_bytes(4000, 1);
  const std::string path = scratch.path("data.bin");
  write_file(path, bytes);
  write_file(scratch.path("other.bin"), pattern_bytes(4000, 2));
  server.add_faults(json::array({{{"path", "/presigned/*"}, {"action", "cut"}}}));
  // Between the two attempts another file takes the path's place.
  between_attempts = [&] { std::filesystem::rename(scratch.path("other.bin"), path); };
  ASSERT_TRUE(upload(path, "x.bin"));
  const auto w = wire();
  // Four requests: upload-url, the cut PUT, the retried PUT and confirm.
  ASSERT_EQ(w.size(), 4u);
  EXPECT_TRUE(w[2].body == bytes);
}

TEST_F(UploadTest, AFileCutShortIsIoAndNotRetried) {
  const std::string path = file_of(100'000);
  server.add_faults(json::array({{{"path", "/presigned/*"}, {"action", "cut"}}}));
  // The open file is cut to 10 bytes before the retry, so fewer bytes are left than were
  // announced; that ends as Io after the one wait.
  between_attempts = [&] { std::filesystem::resize_file(path, 10); };
  auto sent = upload(path, "x.bin");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), XferError::Io);
  EXPECT_EQ(waits.size(), 1u);  // only the dropped connection was retried
}

TEST_F(UploadTest, AStallAfterTheHeadIsANetworkFailureAndRetried) {
  // curl judges the speed over a window of a few seconds, so the abort comes a
  // few seconds after the limit; production waits 60 s.
  settings.http.stall_timeout = 1s;
  server.add_faults(json::array({{{"path", "/presigned/*"}, {"action", "stall_after_head"}, {"stallSeconds", 120}}}));
  ASSERT_TRUE(upload(file_of(10), "x.bin"));
  // One stall, one 800 ms wait, then the second PUT goes through.
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{800ms}));
  int puts = 0;
  for (const WireRequest& w : wire()) puts += w.method == "PUT";
  EXPECT_EQ(puts, 2);
}

TEST_F(UploadTest, ATricklingAnswerEndsAsANetworkFailure) {
  // Two bytes a second stay above the stall floor for the twenty minutes these
  // answers would take; only the whole request's limit ends them.
  settings.http.total_timeout = 1s;
  // 2,400 padding bytes at two a second take 1,200 s, the twenty minutes.
  const std::string padding(2400, ' ');
  const json faults[] = {
      {{"path", "/api/storage/upload-url"}, {"action", "trickle"}, {"times", -1}, {"status", 200},
       {"body", R"({"key":"k","url":")" + server.origin() + R"(/presigned/x"})" + padding}},
      {{"path", "/presigned/*"}, {"action", "trickle"}, {"times", -1}, {"status", 200}, {"body", padding}},
  };
  for (const json& fault : faults) {
    server.reset();
    server.add_faults(json::array({fault}));
    waits.clear();
    const auto started = std::chrono::steady_clock::now();
    auto sent = upload(file_of(10), "x.bin");
    ASSERT_FALSE(sent) << fault["path"];
    EXPECT_EQ(sent.error(), XferError::Network);
    // Every attempt hits the 1 s limit, so the full schedule of waits runs.
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{800ms, 1600ms, 3200ms}));
    // A bound for a hang, not a speed check.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 120s) << fault["path"];
  }
}

TEST_F(UploadTest, APutHasTheTimeItsBodyNeedsAndAnApiRequestDoesNot) {
  // Both answers come after 2 s, past the 1 s of a request; the PUT's 100
  // bytes at 8 bytes a second give it 12.5 s more.
  settings.http.total_timeout = 1s;
  settings.http.slowest_upload_rate = 8;
  server.add_faults(json::array({{{"path", "/presigned/*"}, {"action", "delay"}, {"stallSeconds", 2}},
                                 {{"path", "/api/storage/upload-url"}, {"action", "delay"}, {"stallSeconds", 2}}}));
  ASSERT_TRUE(upload(file_of(100), "x.bin"));
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{800ms}));  // the upload address, asked again
  int puts = 0;
  for (const WireRequest& w : wire()) puts += w.method == "PUT";
  // The PUT fits in its longer limit and is sent once; only the upload-url request timed out.
  EXPECT_EQ(puts, 1);
}

TEST(RequestLimitTest, TheFixedLimitPlusTheBodysTimeAtTheSlowestRate) {
  struct Case {
    std::chrono::milliseconds total;
    std::uint32_t rate;
    std::uint64_t body;
    std::chrono::milliseconds limit;
  };
  constexpr auto kMax = std::chrono::milliseconds(std::numeric_limits<long>::max());
  // The limit is total_timeout plus body ÷ rate seconds, in milliseconds: 8 KiB at 16 KiB/s adds
  // 500 ms, and 16 MiB adds 1024 s. A rate of 0 adds nothing, a total of 0 stays 0, and an
  // overflow stops at the largest long count.
  const Case cases[] = {
      {120'000ms, 16 * 1024, 0, 120'000ms},
      {120'000ms, 16 * 1024, 16 * 1024 * 1024, 120'000ms + 1024s},
      {120'000ms, 16 * 1024, 8 * 1024, 120'500ms},
      {120'000ms, 0, 1 << 30, 120'000ms},  // no rate: nothing added
      {0ms, 16 * 1024, 1 << 30, 0ms},      // no limit at all
      {120'000ms, 1, UINT64_MAX, kMax},    // saturates
  };
  for (const Case& c : cases) {
    HttpSettings settings;
    settings.total_timeout = c.total;
    settings.slowest_upload_rate = c.rate;
    EXPECT_EQ(request_limit(settings, c.body), c.limit) << c.total.count() << " " << c.rate << " " << c.body;
  }
  const HttpSettings defaults;
  EXPECT_EQ(defaults.total_timeout, 120s);
  EXPECT_EQ(defaults.slowest_upload_rate, 16u * 1024);
  EXPECT_EQ(defaults.stall_timeout, 60s);
}

TEST_F(UploadTest, NoServerIsANetworkFailureAfterFourAttempts) {
  // A port nothing listens on: bound, then closed.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // addr starts zeroed, so binding asks the kernel for a free port, and getsockname reads the
  // number back before the socket is closed.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ::close(s);
  const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/api";
  auto sent = upload_file(CoreConfig{base}, kToken, file_of(10), "x.bin", std::nullopt, {}, settings);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), XferError::Network);
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{800ms, 1600ms, 3200ms}));
}

TEST_F(UploadTest, ServerGivenAddressesMustBeWebAddresses) {
  // An upload URL naming a local file must not write the user's file there.
  const std::string target = scratch.path("written-here");
  server.add_faults(json::array({{{"path", "/api/storage/upload-url"}, {"status", 200},
                                  {"body", json{{"key", "k"}, {"url", "file://" + target}}.dump()}}}));
  auto sent = upload(file_of(10), "x.bin");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), XferError::Network);
  EXPECT_FALSE(std::filesystem::exists(target));
}

class TlsUploadTest : public ::testing::Test {
 protected:
  // The server runs with TLS, and this fixture sets no sleep hook, so the test makes its own.
  VendorServerProcess server{/*tls=*/true};
  Scratch scratch;
};

TEST_F(TlsUploadTest, TrustedCertificateUploadsAndAnUnknownOneDoesNot) {
  const std::string path = scratch.path("doc.pdf");
  write_file(path, pattern_bytes(3000));
  TransferSettings settings;
  std::vector<std::chrono::milliseconds> waits;
  settings.sleep = [&](std::chrono::milliseconds d) { waits.push_back(d); };

  auto refused = upload_file(CoreConfig{server.api_base()}, kToken, path, "doc.pdf", std::nullopt, {}, settings);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), XferError::Network);
  // Without the server's certificate as CA, no request gets through, and the server logs nothing.
  EXPECT_TRUE(server.log().empty());

  // Trusting the server's own certificate file lets upload-url, the PUT and confirm through.
  settings.http.ca_file = server.cert_path();
  auto sent = upload_file(CoreConfig{server.api_base()}, kToken, path, "doc.pdf", std::nullopt, {}, settings);
  ASSERT_TRUE(sent) << to_text(sent.error());
  EXPECT_EQ(server.log().size(), 3u);
}

}  // namespace
}  // namespace plv::client_core
