#include "account/auth_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <thread>

#include "account/callback_request.hpp"
#include "account/signed_in_page.hpp"
#include "fs/fd.hpp"

namespace pellora::account {
namespace {

using pellora::fs::Fd;
using Clock = std::chrono::steady_clock;

// The request head, or nullopt when the connection closes, sends more than
// kMaxHeadBytes or runs out of time first.
std::optional<std::string> read_head(int fd, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  std::string bytes;
  char buf[4096];
  while (bytes.size() < kMaxHeadBytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, kMaxHeadBytes - bytes.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    bytes.append(buf, static_cast<std::size_t>(n));
    if (const std::optional<std::size_t> len = head_length(bytes)) return bytes.substr(0, *len);
  }
  return std::nullopt;
}

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the browser went away: nothing to do about it
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void set_send_timeout(int fd, std::chrono::milliseconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void serve(Fd listener, std::uint16_t port, const CallbackHandler& on_callback, ListenerOptions options) {
  for (;;) {
    Fd conn(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!conn) {
      // Skipped; a brief pause keeps a persistent error (no descriptors left)
      // from spinning.
      if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    const std::optional<std::string> head = read_head(conn.get(), options.read_timeout);
    if (!head) continue;
    const std::optional<RequestHead> request = parse_request_head(*head);
    if (!request) continue;
    ListenerStep step = decide(*request);
    switch (step.kind) {
      case ListenerStep::ServePage: {
        const std::string doc = served_document(request->header("Host"), port);
        set_send_timeout(conn.get(), options.read_timeout);
        write_all(conn.get(), "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(doc.size()) + "\r\n\r\n" + doc);
        ::shutdown(conn.get(), SHUT_WR);
        continue;
      }
      case ListenerStep::Deliver:
        conn = Fd();
        listener = Fd();  // later connections are refused
        on_callback(std::move(step.url));
        return;
      case ListenerStep::Stop:
        return;
    }
  }
}

std::string system_text(int error) { return std::generic_category().message(error); }

}  // namespace

std::expected<std::uint16_t, std::string> start_auth_listener(CallbackHandler on_callback, ListenerOptions options) {
  Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return std::unexpected(system_text(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&addr), len) != 0 ||
      ::listen(listener.get(), SOMAXCONN) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return std::unexpected(system_text(errno));
  }
  const std::uint16_t port = ntohs(addr.sin_port);
  try {
    std::thread(serve, std::move(listener), port, std::move(on_callback), options).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(system_text(e.code().value()));
  }
  return port;
}

}  // namespace pellora::account
