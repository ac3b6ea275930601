// minisign signatures: reading the public key and signature files and
// checking a file against them (Ed25519 with libsodium). Both signing forms
// are accepted: the prehashed one ("ED", over the BLAKE2b-512 digest of the
// file) and the legacy one ("Ed", over the file itself); the trusted comment
// is always checked through its global signature.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pellora::shell::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Standard base64 with padding; nullopt for anything else.
std::optional<std::string> decode_base64(std::string_view text);

// The configured key: base64 of a public key file (a comment line, then the
// key line).
std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_of_file);

// The text of a signature file: untrusted comment, signature, trusted
// comment, global signature, one per line.
std::expected<Signature, std::string> parse_signature(std::string_view file_text);

// Whether `data` is what `key` signed, trusted comment included.
std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const std::uint8_t> data);

}  // namespace pellora::shell::updater
