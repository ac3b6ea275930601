// The release description the update feed serves, and the decision a check
// makes from the feed's answer: no update, or an offer for this platform.
// Pure: the network is elsewhere.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/updater/minisign.hpp"

namespace pellora::shell::updater {

struct PlatformEntry {
  std::string url;
  std::string signature;  // base64 of the minisign signature file
};

struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, PlatformEntry, std::less<>> platforms;
  nlohmann::ordered_json raw;  // the whole description, handed to the page as is
};

// What a check offers: the release and the download for this platform.
struct Offer {
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  nlohmann::ordered_json raw;
  std::string url;
  Signature signature;
  std::string signature_base64;  // as the feed gave it, for the administrator's install step
};

// Which download addresses are accepted: https always; plain http only when
// the feed itself is served over http (a test build on the loopback host).
struct UrlPolicy {
  bool allow_http = false;
};

// The platform key of this build's entry in the feed ("linux-x86_64").
std::string_view current_target();

std::expected<Release, std::string> parse_release(std::string_view json_text);

// The download address is outside input: only http(s) with a host, nothing
// that could read as another scheme or carry control characters.
std::expected<void, std::string> check_download_url(std::string_view url, UrlPolicy policy);

// The feed's answer (HTTP status and body) read against the running version:
// nullopt when nothing newer is offered for this platform (204, a version not
// above ours, or a newer one without a download for this platform).
std::expected<std::optional<Offer>, std::string> evaluate_feed(long status, std::string_view body,
                                                               std::string_view current_version,
                                                               std::string_view target, UrlPolicy policy);

}  // namespace pellora::shell::updater
