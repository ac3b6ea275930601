#include "account/auth_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <system_error>
#include <tuple>
#include <vector>

#include "account/callback_request.hpp"
#include "account/signed_in_page.hpp"

namespace pellora::account {
namespace {

using pellora::fs::Fd;
using Clock = std::chrono::steady_clock;

// One connection being served: its request head coming in, then the page
// going out.
struct Connection {
  Fd fd;
  // Renewed once the head is complete, so sending the page gets a read_timeout window of its own.
  Clock::time_point deadline;
  std::string head;    // what arrived so far
  std::string answer;  // empty while the head is still coming
  // Bytes of answer already sent, so a send cut short by EAGAIN resumes where it stopped.
  std::size_t sent = 0;
  // Marked rather than erased at once, because run() still walks connections_ by index beside fds;
  // closed ones are erased after the pass.
  bool closed = false;
};

// The listener's thread: every connection is served by one poll loop, so none
// waits for another.
class ListenerLoop {
 public:
  ListenerLoop(Fd listener, int wake, std::uint16_t port, CallbackHandler on_callback, ListenerOptions options)
      : listener_(std::move(listener)), wake_(wake), port_(port), on_callback_(std::move(on_callback)),
        options_(options) {}

  void run() {
    pthread_setname_np(pthread_self(), "sign-in");
    // The listener's whole life is measured from here; once it passes, run() returns without a
    // callback.
    const Clock::time_point end = Clock::now() + options_.lifetime;
    std::vector<pollfd> fds;
    for (;;) {
      now_ = Clock::now();
      if (now_ >= end) return;
      // Closed and stalled connections go before fds is built, so each remaining connection i has
      // its pollfd at index i + 2.
      std::erase_if(connections_, [this](const Connection& c) { return c.closed || c.deadline <= now_; });

      // While accepts are paused, poll gets -1 for the listener, an entry poll ignores, and the
      // wait ends when the pause does.
      const bool accepting = now_ >= accept_paused_until_;
      Clock::time_point wake_at = accepting ? end : std::min(end, accept_paused_until_);
      fds.assign({{wake_, POLLIN, 0}, {accepting ? listener_.get() : -1, POLLIN, 0}});
      for (const Connection& c : connections_) {
        fds.push_back({c.fd.get(), static_cast<short>(c.answer.empty() ? POLLIN : POLLOUT), 0});
        wake_at = std::min(wake_at, c.deadline);
      }
      // Rounded up so poll never wakes a fraction of a millisecond early and spins: 0.4 ms left
      // waits 1 ms, not 0.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake_at - now_).count();
      const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(wait, INT_MAX)));
      if (ready < 0 && errno != EINTR) return;
      if (ready <= 0) continue;
      // The destructor's stop request: the loop ends with no callback, and its connections close
      // with it.
      if (fds[0].revents != 0) return;  // stopped

      now_ = Clock::now();
      for (std::size_t i = 0; i < connections_.size(); ++i) {
        if (fds[i + 2].revents == 0) continue;
        Connection& c = connections_[i];
        // True from either means a callback or a stop, and finish() runs before run() returns.
        if (c.answer.empty() ? read_head(c) : send_answer(c)) return finish();
      }
      std::erase_if(connections_, [](const Connection& c) { return c.closed; });
      if (fds[1].revents != 0) accept_waiting();
    }
  }

 private:
  // True when the listener is done: a callback (delivered by finish()) or a
  // request to stop.
  bool read_head(Connection& c) {
    char buf[4096];
    // The read size never lets head grow past kMaxHeadBytes; a full head with no end yet is closed
    // below.
    const ssize_t n = ::recv(c.fd.get(), buf, std::min(sizeof buf, kMaxHeadBytes - c.head.size()), 0);
    // Nothing to read yet is not an error; 0 (the peer closed) or any other failure closes the
    // connection.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    if (n <= 0) return close(c);
    c.head.append(buf, static_cast<std::size_t>(n));
    const std::optional<std::size_t> length = head_length(c.head);
    if (!length) {
      if (c.head.size() >= kMaxHeadBytes) close(c);
      return false;
    }
    const std::optional<RequestHead> request = parse_request_head(std::string_view(c.head).substr(0, *length));
    if (!request) return close(c);
    ListenerStep step = decide(*request);
    switch (step.kind) {
      case ListenerStep::ServePage: {
        const std::string doc = served_document(request->header("Host"), port_);
        // Content-Length marks where the page ends; the rest goes out in send_answer now, or on
        // POLLOUT when the socket is full.
        c.answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(doc.size()) + "\r\n\r\n" + doc;
        c.deadline = now_ + options_.read_timeout;
        return send_answer(c);
      }
      case ListenerStep::Deliver:
        // No answer is sent: finish() closes this connection together with all the others.
        delivered_ = std::move(step.url);
        return true;
      case ListenerStep::Stop:
        return true;
    }
    return false;
  }

  bool send_answer(Connection& c) {
    while (c.sent < c.answer.size()) {
      const ssize_t n = ::send(c.fd.get(), c.answer.data() + c.sent, c.answer.size() - c.sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      if (n <= 0) return close(c);  // the browser went away: nothing to do about it
      c.sent += static_cast<std::size_t>(n);
    }
    ::shutdown(c.fd.get(), SHUT_WR);
    return close(c);
  }

  // Always false, so callers can return close(c) as "keep running"; the Connection itself goes at
  // the next erase.
  static bool close(Connection& c) {
    c.closed = true;
    return false;
  }

  void accept_waiting() {
    for (;;) {
      Fd conn(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!conn) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Out of descriptors, say: a brief pause keeps a persistent error
        // from spinning; the connection waits in the backlog meanwhile.
        if (errno != EAGAIN && errno != EWOULDBLOCK) accept_paused_until_ = now_ + std::chrono::milliseconds(10);
        return;
      }
      // connections_ is oldest first, so erasing begin() drops the longest-held one: with 16 open,
      // the 17th evicts the first accepted.
      if (connections_.size() >= options_.max_connections) connections_.erase(connections_.begin());
      connections_.push_back({std::move(conn), now_ + options_.read_timeout, {}, {}, 0, false});
    }
  }

  // Closes every connection and the listening socket, so later connections
  // are refused, then hands over the callback if one came.
  void finish() {
    connections_.clear();
    // Reset before the handler runs, so the port refuses new connections meanwhile.
    listener_.reset();
    if (delivered_) on_callback_(std::move(*delivered_));
  }

  Fd listener_;
  int wake_;
  std::uint16_t port_;
  CallbackHandler on_callback_;
  ListenerOptions options_;
  std::vector<Connection> connections_;  // oldest first
  Clock::time_point now_;
  Clock::time_point accept_paused_until_;
  std::optional<std::string> delivered_;
};

std::string system_text(int error) { return std::generic_category().message(error); }

}  // namespace

std::expected<std::unique_ptr<AuthListener>, std::string> AuthListener::start(CallbackHandler on_callback,
                                                                              ListenerOptions options) {
  // Nonblocking, so accept4 in the loop returns EAGAIN instead of blocking once the backlog is
  // empty.
  Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener) return std::unexpected(system_text(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below reads back which one.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&addr), len) != 0 ||
      ::listen(listener.get(), SOMAXCONN) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return std::unexpected(system_text(errno));
  }
  Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) return std::unexpected(system_text(errno));
  const std::uint16_t port = ntohs(addr.sin_port);
  std::unique_ptr<AuthListener> self(new AuthListener(std::move(wake), port));
  try {
    // The loop owns the listening socket from here and borrows only the eventfd's number, which
    // AuthListener keeps open until after the join.
    self->thread_ = std::thread(
        [loop = ListenerLoop(std::move(listener), self->wake_.get(), port, std::move(on_callback), options)]() mutable {
          loop.run();
        });
  } catch (const std::system_error& e) {
    // Thread creation failed; self is destroyed with a thread that is not joinable, so its
    // destructor returns at once.
    return std::unexpected(system_text(e.code().value()));
  }
  return self;
}

AuthListener::~AuthListener() {
  if (!thread_.joinable()) return;
  const std::uint64_t one = 1;
  // The write makes the eventfd readable, which poll reports in fds[0], and run() returns.
  std::ignore = ::write(wake_.get(), &one, sizeof one);  // cannot fail: the counter is far from full
  thread_.join();
}

std::expected<std::uint16_t, std::string> SignInSlot::start(CallbackHandler on_callback, ListenerOptions options) {
  std::lock_guard lock(mutex_);
  // The old listener is stopped and joined before the new one binds, and the mutex keeps two
  // starts from interleaving; on failure the slot stays empty.
  current_.reset();
  auto listener = AuthListener::start(std::move(on_callback), options);
  if (!listener) return std::unexpected(std::move(listener.error()));
  current_ = std::move(*listener);
  return current_->port();
}

}  // namespace pellora::account
