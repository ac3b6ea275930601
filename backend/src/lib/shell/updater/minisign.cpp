/*
 * Parses minisign key and signature files into fixed-size byte arrays and checks data against them
 * with libsodium. Both parsers split the text into lines with lines_of and decode each base64 line
 * with decode_base64. They then slice the decoded bytes at fixed offsets: two algorithm bytes, an
 * eight-byte key id, then the key or signature. verify takes a parsed key and signature and
 * compares their key ids. It then checks the detached signature over the data or its digest, and
 * finally the global signature over the signature plus the trusted comment. Every libsodium call
 * is preceded by sodium_ready.
 */
#include "shell/updater/minisign.hpp"

#include <cstring>
#include <vector>

#include <sodium.h>

namespace pellora::shell::updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Initialisation runs once through the function-local static; a failure is remembered, so every
// later call fails as well.
bool sodium_ready() {
  // sodium_init is safe to call from several threads and more than once.
  static const bool ready = ::sodium_init() >= 0;
  return ready;
}

// The lines of a small text file: LF or CRLF endings, one final newline
// optional.
std::vector<std::string_view> lines_of(std::string_view text) {
  // A trailing newline leaves text empty and ends the loop without adding a blank line, while a
  // blank line in the middle is kept: "a\r\n\nb\n" gives "a", "", "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  // Precondition: bytes holds at least N bytes; each caller checks the decoded size before
  // slicing.
  std::memcpy(out.data(), bytes.data(), N);
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  // Three bytes per four characters plus slack; "AAAA" gets a six-byte buffer and decodes to three
  // bytes, and the resize below trims the rest.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are ignored and end must reach the last character, so trailing junk or
  // whitespace makes the whole text fail.
  if (::sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_of_file) {
  const auto file = decode_base64(base64_of_file);
  if (!file) return std::unexpected(std::string("the update public key is not base64"));
  const auto lines = lines_of(*file);
  // Exactly two lines: the comment line, whose text is not used, then the key line.
  if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) {
    return std::unexpected(std::string("the update public key is not a minisign public key file"));
  }
  const auto raw = decode_base64(lines[1]);
  // 42 bytes: algorithm "Ed", key id at offset 2, Ed25519 key at offset 10.
  if (!raw || raw->size() != 2 + 8 + 32 || !raw->starts_with("Ed")) {
    return std::unexpected(std::string("the update public key is not a minisign Ed25519 key"));
  }
  PublicKey key;
  copy_into(key.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(key.key, std::string_view(*raw).substr(10, 32));
  return key;
}

std::expected<Signature, std::string> parse_signature(std::string_view file_text) {
  const auto bad = [](std::string_view what) {
    return std::unexpected(std::string("the update's signature is malformed: ") + std::string(what));
  };
  const auto lines = lines_of(file_text);
  // The final newline is optional, so a four-line file passes with or without it.
  if (lines.size() != 4) return bad("expected four lines");
  if (!lines[0].starts_with(untrusted_prefix)) return bad("no untrusted comment");
  if (!lines[2].starts_with(trusted_prefix)) return bad("no trusted comment");
  const auto raw = decode_base64(lines[1]);
  // 74 bytes: two algorithm bytes, the eight-byte key id, then the 64-byte signature.
  if (!raw || raw->size() != 2 + 8 + 64) return bad("the signature line is not a minisign signature");
  Signature sig;
  const std::string_view algorithm = std::string_view(*raw).substr(0, 2);
  if (algorithm == "ED") {
    sig.prehashed = true;
  } else if (algorithm == "Ed") {
    sig.prehashed = false;
  } else {
    return bad("unknown signature algorithm");
  }
  copy_into(sig.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(sig.signature, std::string_view(*raw).substr(10, 64));
  // Kept as the text after the prefix; verify appends it to the signature bytes to check the
  // global signature.
  sig.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  const auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64) return bad("the global signature line is not a signature");
  copy_into(sig.global_signature, *global);
  return sig;
}

std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const std::uint8_t> data) {
  if (!sodium_ready()) return std::unexpected(std::string("the signature library could not start"));
  // Checked before any cryptography, so a file signed with another key gets its own message rather
  // than a signature mismatch.
  if (signature.key_id != key.key_id) {
    return std::unexpected(std::string("the update is signed with a key this application does not trust"));
  }
  // crypto_generichash_BYTES_MAX is 64, so the prehashed form is verified over a 64-byte BLAKE2b
  // digest rather than over the file.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  std::span<const std::uint8_t> message = data;
  if (signature.prehashed) {
    ::crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    message = digest;
  }
  if (::crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                    key.key.data()) != 0) {
    return std::unexpected(std::string("the update does not match its signature"));
  }
  // The trusted comment is signed together with the signature itself.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  const auto comment = bytes_of(signature.trusted_comment);
  global.insert(global.end(), comment.begin(), comment.end());
  if (::crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                    key.key.data()) != 0) {
    return std::unexpected(std::string("the trusted comment of the update's signature does not match"));
  }
  return {};
}

}  // namespace pellora::shell::updater
