// The page the browser sees when sign-in returns to the loopback listener,
// and the document actually served: that page with the callback script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellora::account {

// The fixed page (ASCII, lines ended by "\n"), light and dark.
std::string_view signed_in_page();

// The page with, right after "<head>", a script that repeats the page's full
// address to "/cb" on this listener in the header "Full-Url". It calls the
// host the browser used: "localhost" when the Host header begins with it,
// else 127.0.0.1, so the request stays same-origin.
std::string served_document(const std::optional<std::string>& host_header, std::uint16_t port);

}  // namespace pellora::account
