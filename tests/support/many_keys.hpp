// Objects that are nearly all keys, as a hostile feed can send them: many
// short distinct keys, or keys that all share one std::hash value, made by
// running the standard library's string hash backwards. Used by the tests
// and the benchmarks of the bounded JSON reader.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pellora::testing {

// `count` distinct keys: "k" and four base-36 digits, the lowest first.
inline std::vector<std::string> short_keys(std::size_t count) {
  constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::vector<std::string> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string key = "k";
    for (std::size_t n = i, place = 0; place < 4; ++place, n /= digits.size()) key += digits[n % digits.size()];
    keys.push_back(std::move(key));
  }
  return keys;
}

namespace one_hash {

// libstdc++'s std::hash of a string (its _Hash_bytes, 64 bits) takes the
// text in blocks of 8 bytes, each mixed by an invertible function into a
// state that is multiplied by an odd constant. Given a first block, the
// second block that brings a 16-byte key to a chosen state can be computed
// backwards; a key is kept when that block is ASCII.
using u64 = std::uint64_t;
inline constexpr u64 kSeed = 0xc70f6907;
inline constexpr u64 kMul = (u64{0xc6a4a793} << 32) + 0x5bd1e995;
constexpr u64 inverse_of(u64 odd) {
  u64 x = odd;  // Newton's iteration doubles the correct low bits each step
  for (int i = 0; i < 6; ++i) x *= 2 - odd * x;
  return x;
}
inline constexpr u64 kMulInverse = inverse_of(kMul);
static_assert(kMul * kMulInverse == 1);
constexpr u64 shift_mix(u64 v) { return v ^ (v >> 47); }  // its own inverse
constexpr u64 mix(u64 block) { return shift_mix(block * kMul) * kMul; }
constexpr u64 unmix(u64 mixed) { return shift_mix(mixed * kMulInverse) * kMulInverse; }

// Printable, and nothing a JSON text must escape.
inline constexpr std::string_view kPlain =
    " !#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~";

inline bool ascii_without_nul(u64 block) {
  if ((block & 0x8080808080808080) != 0) return false;
  for (int i = 0; i < 8; ++i) {
    if (((block >> (8 * i)) & 0xFF) == 0) return false;
  }
  return true;
}

}  // namespace one_hash

// `count` distinct 16-byte keys that all have one std::hash<std::string_view>
// value: the first 8 bytes printable, counted through in order, the last 8
// any ASCII but NUL (control characters escaped in a JSON text).
inline std::vector<std::string> one_hash_keys(std::size_t count) {
  using namespace one_hash;
  const u64 start = kSeed ^ (16 * kMul);
  const u64 wanted = 0x0123456789abcdef;  // the state after both blocks, before the final mixing
  std::vector<std::string> keys;
  keys.reserve(count);
  std::array<unsigned char, 8> first{};  // little-endian digits in kPlain, the lowest first
  first.fill(static_cast<unsigned char>(kPlain[0]));
  std::array<std::size_t, 8> digit{};
  while (keys.size() < count) {
    u64 block1 = 0;
    std::memcpy(&block1, first.data(), 8);
    const u64 block2 = unmix((wanted * kMulInverse) ^ ((start ^ mix(block1)) * kMul));
    if (ascii_without_nul(block2)) {
      std::string key(16, '\0');
      std::memcpy(key.data(), &block1, 8);
      std::memcpy(key.data() + 8, &block2, 8);
      keys.push_back(std::move(key));
    }
    for (std::size_t i = 0; i < digit.size(); ++i) {
      if (++digit[i] < kPlain.size()) {
        first[i] = static_cast<unsigned char>(kPlain[digit[i]]);
        break;
      }
      digit[i] = 0;
      first[i] = static_cast<unsigned char>(kPlain[0]);
    }
  }
  return keys;
}

// The members of an object: each key with 0, then the first key again with 1
// ("k":0,...,"first":1, no braces), so a reader must also find a repeat.
inline std::string members_with_repeat(const std::vector<std::string>& keys) {
  std::string text;
  for (const std::string& key : keys) text += nlohmann::json(key).dump() + ":0,";
  return text + nlohmann::json(keys.front()).dump() + ":1";
}

}  // namespace pellora::testing
