/*
 * Turns the update feed's JSON answer into a Release and decides whether it yields an Offer for
 * this build. evaluate_feed drives the path: first the HTTP status, then parse_release and a
 * version comparison through parse_semver and compare. It then looks up the current_target key,
 * runs check_download_url, and decodes and parses the platform's signature. Failures become
 * messages for the caller, while the cases with nothing to offer return nullopt instead. Nothing
 * here fetches or verifies the download itself.
 */
#include "shell/updater/release.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "json/outside_json.hpp"
#include "shell/updater/semver.hpp"

namespace pellora::shell::updater {
namespace {

// Missing keys and non-string values both read as absent.
std::optional<std::string> optional_text(const nlohmann::ordered_json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

// Chosen at compile time; any architecture other than these two looks up "linux-unknown".
std::string_view current_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

std::expected<Release, std::string> parse_release(std::string_view json_text) {
  // The feed is not signed: its bytes are anyone's who serves or alters it,
  // and the description is copied and printed whole later on.
  auto parsed = json::parse_outside_ordered(json_text);
  if (!parsed || !parsed->is_object()) {
    return std::unexpected(std::string("the update feed did not answer a release description"));
  }
  nlohmann::ordered_json& raw = *parsed;
  Release release;
  auto version = optional_text(raw, "version");
  if (!version) return std::unexpected(std::string("the release description has no version"));
  release.version = std::move(*version);
  release.notes = optional_text(raw, "notes");
  release.pub_date = optional_text(raw, "pub_date");
  const auto platforms = raw.find("platforms");
  if (platforms == raw.end() || !platforms->is_object()) {
    return std::unexpected(std::string("the release description has no platforms"));
  }
  for (const auto& [key, entry] : platforms->items()) {
    // Entries that are not objects are skipped; a missing url or signature becomes an empty
    // string, which evaluate_feed refuses if that entry is the one chosen.
    if (!entry.is_object()) continue;
    auto url = optional_text(entry, "url");
    auto signature = optional_text(entry, "signature");
    release.platforms.emplace(key, PlatformEntry{url.value_or(""), signature.value_or("")});
  }
  // Moved last, after every field has been read from it.
  release.raw = std::move(raw);
  return release;
}

std::expected<void, std::string> check_download_url(std::string_view url, UrlPolicy policy) {
  const auto refuse = [&] {
    return std::unexpected(fmt::format("the update's download address is not accepted: {}",
                                       url.substr(0, std::min<std::size_t>(url.size(), 200))));
  };
  std::size_t scheme_length = 0;
  if (starts_with_ignoring_case(url, "https://")) {
    scheme_length = 8;
  } else if (policy.allow_http && starts_with_ignoring_case(url, "http://")) {
    scheme_length = 7;
  } else {
    return refuse();
  }
  // Bytes up to space and DEL are refused anywhere in the address; bytes above 0x7f pass, since
  // the cast makes them large unsigned values.
  if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
    return refuse();
  }
  std::string_view host = url.substr(scheme_length);
  host = host.substr(0, host.find_first_of("/?#"));
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  if (host.empty() || host.starts_with(':')) return refuse();
  return {};
}

std::expected<std::optional<Offer>, std::string> evaluate_feed(long status, std::string_view body,
                                                               std::string_view current_version,
                                                               std::string_view target, UrlPolicy policy) {
  // 204 means the feed has nothing to offer and is not an error.
  if (status == 204) return std::nullopt;
  if (status != 200) return std::unexpected(fmt::format("the update feed answered HTTP {}", status));
  auto release = parse_release(body);
  if (!release) return std::unexpected(release.error());
  const auto offered = parse_semver(release->version);
  if (!offered) return std::unexpected(fmt::format("the offered version is not a version: {}", release->version));
  const auto current = parse_semver(current_version);
  if (!current) return std::unexpected(fmt::format("the running version is not a version: {}", current_version));
  // Equal versions offer nothing; "1.2.0" against a running "1.2.0-rc.1" compares above zero and
  // goes on.
  if (compare(*offered, *current) <= 0) return std::nullopt;

  // A release not built for this platform yet is nothing to offer here.
  const auto entry = release->platforms.find(target);
  if (entry == release->platforms.end()) return std::nullopt;
  // The address is checked only once an update is due for this platform, so a bad entry for
  // another platform never fails a check.
  if (auto ok = check_download_url(entry->second.url, policy); !ok) return std::unexpected(ok.error());
  if (entry->second.signature.empty()) {
    return std::unexpected(fmt::format("release {} is not signed", release->version));
  }
  const auto signature_file = decode_base64(entry->second.signature);
  if (!signature_file) return std::unexpected(std::string("the update's signature is not base64"));
  auto signature = parse_signature(*signature_file);
  if (!signature) return std::unexpected(signature.error());

  // signature_base64 keeps the feed's text exactly as it came, beside the parsed Signature.
  return Offer{release->version, release->pub_date, release->notes, std::move(release->raw), entry->second.url,
               std::move(*signature), entry->second.signature};
}

}  // namespace pellora::shell::updater
