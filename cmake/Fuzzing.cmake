# The fuzz build (PELLORA_FUZZ): libFuzzer needs clang, and the back end needs
# std::expected, which clang offers with libstdc++ 12 only from version 19 on
# (Debian 12's clang-19). Every target is instrumented for coverage; the
# sanitizers default to AddressSanitizer with UndefinedBehaviorSanitizer.
if(NOT PELLORA_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "PELLORA_FUZZ needs clang (CXX=clang++-19), not ${CMAKE_CXX_COMPILER_ID}")
endif()
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-std=c++23")
check_cxx_source_compiles("#include <expected>\nint main() { return std::expected<int, int>(0).value(); }"
  PELLORA_CLANG_HAS_EXPECTED)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT PELLORA_CLANG_HAS_EXPECTED)
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} cannot compile std::expected with this standard library: use clang 19 or later")
endif()
if(NOT PELLORA_SANITIZE)
  set(PELLORA_SANITIZE "address,undefined")
endif()
add_compile_options(-fsanitize=fuzzer-no-link)
