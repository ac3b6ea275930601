// What a fuzz target asserts besides "no crash": a property that must hold for
// every input. A failed one aborts, which libFuzzer reports with the input.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace pellora::fuzz {

inline void require(bool holds) {
  if (!holds) std::abort();
}

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace pellora::fuzz
