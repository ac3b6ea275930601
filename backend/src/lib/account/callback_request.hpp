// What the sign-in listener makes of one request: the request head read from
// the browser, and what to do about it. Pure, so every case is tested without
// sockets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellora::account {

inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;
inline constexpr std::size_t kMaxHeaders = 32;

struct RequestHead {
  std::string method;
  std::string path;  // the request target as sent, query included
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

// The length of the head at the start of `bytes` (through its empty line), or
// nullopt while it is incomplete.
std::optional<std::size_t> head_length(std::string_view bytes);

// Parses a complete HTTP/1.x request head; nullopt for anything else,
// including more than kMaxHeaders headers.
std::optional<RequestHead> parse_request_head(std::string_view head);

struct ListenerStep {
  enum Kind {
    ServePage,  // answer with the page and keep listening
    Deliver,    // hand `url` to the application, answer nothing, stop
    Stop,       // stop without an event ("/exit", or an empty "Full-Url")
  } kind;
  std::string url;  // Deliver only: valid UTF-8
};

ListenerStep decide(const RequestHead& request);

}  // namespace pellora::account
