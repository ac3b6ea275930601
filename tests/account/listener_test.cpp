// The browser sign-in listener over real sockets, in this process.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "account/auth_listener.hpp"
#include "account/callback_request.hpp"
#include "account/raw_http.hpp"
#include "account/signed_in_page.hpp"
#include "platform/wait_for.hpp"

namespace pellora::account {
namespace {

using namespace std::chrono_literals;
using testing::round_trip;
using testing::RawConnection;
using testing::let_go;
using testing::listening_ports;
using testing::stops;

// Collects the callbacks of one listener, safe across its thread.
class Callbacks {
 public:
  // The listener calls the handler from its own thread, so each address is appended under the
  // mutex.
  CallbackHandler handler() {
    return [this](std::string url) {
      std::lock_guard lock(mutex_);
      urls_.push_back(std::move(url));
    };
  }
  // Returns a copy taken under the lock, a snapshot that later callbacks cannot change.
  std::vector<std::string> urls() {
    std::lock_guard lock(mutex_);
    return urls_;
  }
  // The callbacks once one has come: a listener refuses connections a moment
  // before it hands its callback over, so a stopped one may not have yet.
  std::vector<std::string> delivered() {
    // The result of the wait is not checked. If nothing comes, the empty list is returned and the
    // caller's comparison fails.
    testing::wait_for([&] { return !urls().empty(); });
    return urls();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> urls_;
};

// Each header passed in must end in CRLF. The final CRLF is the blank line that ends the head.
std::string get(const std::string& target, const std::string& headers = "") {
  return "GET " + target + " HTTP/1.1\r\n" + headers + "\r\n";
}

// The exact bytes the listener sends for its page: the status line, a Content-Length of the
// document, a blank line, and the document that served_document builds for that host and port.
std::string page_answer(const std::optional<std::string>& host, std::uint16_t port) {
  const std::string doc = served_document(host, port);
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(doc.size()) + "\r\n\r\n" + doc;
}

// The threads of this process that serve a sign-in listener.
int listener_threads() {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    n += name == "sign-in";
  }
  return n;
}

// Counts the entries in /proc/self/fd. The iterator's own descriptor is included on every call, so
// differences between two counts still hold.
int open_descriptors() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                        std::filesystem::directory_iterator()));
}

class ListenerTest : public ::testing::Test {
 protected:
  std::uint16_t start(ListenerOptions options = {}) { return start_with(callbacks, options); }
  // Each listener is kept in listeners, so it is destroyed, and thereby stopped, with the fixture.
  // The function returns the port it bound.
  std::uint16_t start_with(Callbacks& to, ListenerOptions options = {}) {
    auto listener = AuthListener::start(to.handler(), options);
    EXPECT_TRUE(listener) << listener.error();
    listeners.push_back(std::move(*listener));
    return listeners.back()->port();
  }
  Callbacks callbacks;
  std::vector<std::unique_ptr<AuthListener>> listeners;  // stopped with the test
};

// The first request is the browser's arrival and is answered with the page. The second carries the
// full address, fragment included, which only the page's script can see. That request gets no
// answer, and the listener stops after it.
TEST_F(ListenerTest, BrowserArrivesThenTheCallbackDeliversTheFullAddress) {
  const std::uint16_t port = start();
  const std::string host = "127.0.0.1:" + std::to_string(port);
  const std::string arrival = "/?state=s1&code=c2";
  EXPECT_EQ(round_trip(port, get(arrival, "Host: " + host + "\r\n")), page_answer(host, port));

  const std::string full = "http://" + host + arrival + "#frag";
  EXPECT_EQ(round_trip(port, get("/cb", "Host: " + host + "\r\nFull-Url: " + full + "\r\n")), "");  // no answer
  ASSERT_TRUE(stops(port));
  EXPECT_EQ(callbacks.delivered(), std::vector<std::string>{full});
}

TEST_F(ListenerTest, ScriptCallsTheHostTheBrowserUsed) {
  const std::uint16_t port = start();
  const std::string p = std::to_string(port);
  const struct {
    std::string host_line;
    std::string script_host;
  } cases[] = {
      {"Host: localhost:" + p + "\r\n", "localhost"},
      {"host: 127.0.0.1:" + p + "\r\n", "127.0.0.1"},
      {"Host: example.org\r\n", "127.0.0.1"},
      {"", "127.0.0.1"},
  };
  for (const auto& c : cases) {
    auto answer = round_trip(port, get("/", c.host_line));
    ASSERT_TRUE(answer) << c.host_line;
    const std::string expected = "<head><script>fetch(\"http://" + c.script_host + ":" + p +
                                 "/cb\", {headers: {\"Full-Url\": window.location.href}});</script>";
    EXPECT_NE(answer->find(expected), std::string::npos) << c.host_line;
  }
  // A request for /cb without the header is answered like any other.
  EXPECT_EQ(round_trip(port, get("/cb")), page_answer(std::nullopt, port));
  EXPECT_TRUE(callbacks.urls().empty());
}

TEST_F(ListenerTest, ExitAndEmptyFullUrlStopWithoutAnEvent) {
  // Both /exit and an empty Full-Url stop the listener without an event. On /exit, a Full-Url
  // header is ignored.
  for (const std::string& request : {get("/exit"), get("/cb", "Full-Url: \r\n"), get("/exit", "Full-Url: http://x/\r\n")}) {
    const std::uint16_t port = start();
    EXPECT_EQ(round_trip(port, request), "") << request;
    EXPECT_TRUE(stops(port)) << request;
  }
  EXPECT_TRUE(callbacks.urls().empty());
}

TEST_F(ListenerTest, GarbageIsClosedAndTheListenerGoesOn) {
  const std::uint16_t port = start();
  // The junk is TLS-like bytes, a request line with no version, HTTP/2.0, and a header line with
  // no colon. Each connection is closed unanswered while the listener keeps its port.
  for (const std::string& junk : {std::string("\x16\x03\x01\x02\x00\r\n\r\n", 9), std::string("GET /\r\n\r\n"),
                                  std::string("GET / HTTP/2.0\r\n\r\n"), std::string("GET / HTTP/1.1\r\nNo colon\r\n\r\n")}) {
    EXPECT_EQ(round_trip(port, junk), "");
  }
  std::string many_headers;
  // A head of 33 headers is refused like malformed input.
  for (int i = 0; i < 33; ++i) many_headers += "X-" + std::to_string(i) + ": v\r\n";
  EXPECT_EQ(round_trip(port, get("/", many_headers)), "");

  // A long callback address (past the few kilobytes one read would take) arrives whole.
  const std::string full = "http://127.0.0.1/?state=s&code=" + std::string(20'000, 'c');
  EXPECT_EQ(round_trip(port, get("/cb", "Full-Url: " + full + "\r\n")), "");
  ASSERT_TRUE(stops(port));
  EXPECT_EQ(callbacks.delivered(), std::vector<std::string>{full});
}

TEST_F(ListenerTest, AnIdleOrHalfSentConnectionDoesNotBlockTheCallback) {
  // With a 300 ms read timeout, the stalled connections are dropped in time for the callback on a
  // third connection to get through.
  const std::uint16_t port = start({.read_timeout = 300ms});
  RawConnection idle(port);
  RawConnection half(port);
  half.send("GET / HTTP/1.1\r\nHost: 127");
  // Both stalled connections must be open before the callback is sent, or the test would not show
  // that they are passed over.
  ASSERT_TRUE(idle.connected() && half.connected());
  EXPECT_EQ(round_trip(port, get("/cb", "Full-Url: http://127.0.0.1/?code=1\r\n")), "");
  EXPECT_TRUE(stops(port));
  EXPECT_EQ(callbacks.delivered(), std::vector<std::string>{"http://127.0.0.1/?code=1"});
  // The stalled ones were closed, unanswered.
  EXPECT_EQ(idle.read_to_close(), "");
  EXPECT_EQ(half.read_to_close(), "");
}

TEST_F(ListenerTest, IdleConnectionsAreServedBesideTheBrowser) {
  // Connections that never finish their request would each hold a listener
  // serving one at a time for the whole read time.
  const std::uint16_t port = start({.read_timeout = 60s, .max_connections = 16});
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(std::make_unique<RawConnection>(port));
    if (i % 2 == 1) idle.back()->send("GET / HTTP/1.1\r\nHost: 127");
  }
  // Bounds for a hang, not speed checks: each idle connection may wait a minute.
  RawConnection browser(port);
  browser.send(get("/?state=s&code=c"));
  EXPECT_EQ(browser.read_to_close(20s), page_answer(std::nullopt, port));
  RawConnection callback(port);
  callback.send(get("/cb", "Full-Url: http://127.0.0.1/?state=s&code=c\r\n"));
  EXPECT_EQ(callback.read_to_close(20s), "");
  EXPECT_EQ(callbacks.delivered(), std::vector<std::string>{"http://127.0.0.1/?state=s&code=c"});
  // The idle ones were closed unanswered: beyond the bound when newer ones
  // came, the rest when the listener stopped.
  for (auto& c : idle) EXPECT_EQ(c->read_to_close(20s), "");
}

// Each listener delivers only to its own handler. The second one is used first, so delivery does
// not depend on start order.
TEST_F(ListenerTest, TwoListenersDeliverOneEventEach) {
  Callbacks second;
  const std::uint16_t first_port = start();
  const std::uint16_t second_port = start_with(second);
  EXPECT_NE(first_port, second_port);

  round_trip(second_port, get("/cb", "Full-Url: http://two/\r\n"));
  round_trip(first_port, get("/cb", "Full-Url: http://one/\r\n"));
  EXPECT_TRUE(stops(first_port));
  EXPECT_TRUE(stops(second_port));
  EXPECT_EQ(callbacks.delivered(), std::vector<std::string>{"http://one/"});
  EXPECT_EQ(second.delivered(), std::vector<std::string>{"http://two/"});
}

TEST_F(ListenerTest, StoppingClosesThePortAndEndsTheThreadAndSoDoesItsTime) {
  const int threads = listener_threads();
  const std::uint16_t port = start();
  EXPECT_TRUE(testing::wait_for([&] { return listener_threads() == threads + 1; }));
  // Destroying the listener is checked at once, not waited for: when destruction returns, the port
  // is already closed and the thread is gone.
  listeners.clear();
  EXPECT_TRUE(let_go(port));
  EXPECT_EQ(listener_threads(), threads);

  // A listener nobody stops ends once its attempt's time has passed.
  const std::uint16_t waiting = start({.lifetime = 300ms});
  RawConnection idle(waiting);
  ASSERT_TRUE(idle.connected());
  EXPECT_TRUE(stops(waiting));
  EXPECT_EQ(idle.read_to_close(20s), "");
  EXPECT_TRUE(testing::wait_for([&] { return listener_threads() == threads; }));
  EXPECT_TRUE(callbacks.urls().empty());
}

TEST(SignInSlotTest, EachAttemptEndsTheEarlierListenerAndNothingLeaks) {
  const int threads = listener_threads();
  const int descriptors = open_descriptors();
  // Fifty starts on one slot, each ending the listener before it. In the end one thread and two
  // descriptors remain, and no listener is left running.
  SignInSlot slot;
  Callbacks earlier;
  Callbacks latest;
  std::vector<std::uint16_t> ports;
  for (int i = 0; i < 50; ++i) {
    // The first 49 attempts report to earlier and the last to latest, so any late delivery from an
    // ended listener would show up in earlier.
    auto port = slot.start((i < 49 ? earlier : latest).handler());
    ASSERT_TRUE(port) << port.error();
    ports.push_back(*port);
  }
  EXPECT_TRUE(testing::wait_for([&] { return listener_threads() == threads + 1; }));
  EXPECT_EQ(open_descriptors(), descriptors + 2);  // the listening socket and its wake-up counter
  // An earlier attempt's late callback finds no listener: only the latest port is open.
  EXPECT_EQ(listening_ports(), std::set<std::uint16_t>{ports.back()});
  EXPECT_EQ(round_trip(ports.back(), get("/cb", "Full-Url: http://127.0.0.1/?code=latest\r\n")), "");
  EXPECT_TRUE(stops(ports.back()));
  EXPECT_TRUE(earlier.urls().empty());
  EXPECT_EQ(latest.delivered(), std::vector<std::string>{"http://127.0.0.1/?code=latest"});
  EXPECT_TRUE(testing::wait_for([&] { return listener_threads() == threads; }));
}

TEST(CallbackRequestTest, ParsingAndDecisions) {
  struct Case {
    std::string head;
    bool parses;
    // A case that parses but sets nothing else expects the page to be served with no address.
    ListenerStep::Kind kind = ListenerStep::ServePage;
    std::string url = "";
  };
  // A bare LF ends lines as well as CRLF, and HTTP/1.0 is accepted. /exit with a query is not a
  // stop. Any method and path carrying Full-Url (name in any case, value trimmed) is a delivery,
  // with an invalid byte becoming U+FFFD (EF BF BD). A space in a header name, a control byte in a
  // value, a doubled space in the request line, a non-HTTP version, or an empty request line each
  // fail to parse.
  const Case cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", true},
      {"GET /?a=1 HTTP/1.0\nHost: x\n\n", true},
      {"GET /exit HTTP/1.1\r\n\r\n", true, ListenerStep::Stop},
      {"GET /exit?x HTTP/1.1\r\n\r\n", true},
      {"POST /anything HTTP/1.1\r\nfull-url:  http://h/?q=1#f \r\n\r\n", true, ListenerStep::Deliver, "http://h/?q=1#f"},
      {"GET /cb HTTP/1.1\r\nFull-Url: http://h/\xff\r\n\r\n", true, ListenerStep::Deliver, "http://h/\xEF\xBF\xBD"},
      {"GET /cb HTTP/1.1\r\nFull-Url:\r\n\r\n", true, ListenerStep::Stop},
      {"GET / HTTP/1.1\r\nBad Name: v\r\n\r\n", false},
      {"GET / HTTP/1.1\r\nX: a\x01b\r\n\r\n", false},
      {"GET  / HTTP/1.1\r\n\r\n", false},
      {"GET / FTP/1.1\r\n\r\n", false},
      {"\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    const auto request = parse_request_head(c.head);
    ASSERT_EQ(request.has_value(), c.parses) << c.head;
    if (!request) continue;
    const ListenerStep step = decide(*request);
    EXPECT_EQ(step.kind, c.kind) << c.head;
    EXPECT_EQ(step.url, c.url) << c.head;
  }
  // The length counts up to and including the blank line, and the body is excluded: 16 bytes of
  // request line, 9 for the Host line and 2 for the blank line make 27.
  EXPECT_EQ(head_length("GET / HTTP/1.1\r\nHost: x\r\n\r\nbody"), 27u);
  // Without the blank line, the head is not yet complete.
  EXPECT_EQ(head_length("GET / HTTP/1.1\r\nHost: x\r\n"), std::nullopt);
}

TEST(SignedInPageTest, TheFixedPage) {
  const std::string_view page = signed_in_page();
  // The page is pure ASCII, uses LF line ends only, and ends with a final newline after </html>.
  for (char c : page) ASSERT_LT(static_cast<unsigned char>(c), 0x80u);
  EXPECT_EQ(page.find('\r'), std::string_view::npos);
  EXPECT_TRUE(page.ends_with("</html>\n"));
  for (std::string_view part : {"<html lang=\"en\">", "<title>Signed in: Pellora</title>", "You're signed in",
                                "<p id=\"msg\">Authentication complete. This tab will close itself.</p>",
                                "Authentication complete. You can close this tab and return to the app.",
                                "<path d=\"M20 6 9 17l-5-5\"/>", "<b>Pel</b><span>lora</span>", "2600", "300"}) {
    EXPECT_NE(page.find(part), std::string_view::npos) << part;
  }
  // The dark colours of the wordmark come after its light ones.
  EXPECT_LT(page.find("#c4640a"), page.find("#e0913e"));
}

}  // namespace
}  // namespace pellora::account
