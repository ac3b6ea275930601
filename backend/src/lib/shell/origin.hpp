// Origins of page addresses: which pages are the application's own.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace pellora::shell {

// "scheme://host[:port]" of an absolute address, lower-cased scheme and host;
// empty when the address has none (about:blank, data:, garbage).
std::string origin_of(std::string_view uri);

// True when the address's origin is exactly one of the given origins.
bool is_own_origin(std::string_view uri, std::span<const std::string> own_origins);

// Addresses that may be handed to the user's browser.
bool is_web_address(std::string_view uri);

}  // namespace pellora::shell
