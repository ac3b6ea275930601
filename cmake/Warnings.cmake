# Warnings on for the project's own targets; third-party code keeps its own flags.
add_library(pellora_warnings INTERFACE)
target_compile_options(pellora_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough>)
option(PELLORA_WERROR "Treat warnings as errors" ON)
if(PELLORA_WERROR)
  target_compile_options(pellora_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Werror>)
endif()
if(PELLORA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports uninitialised reads inside std::variant moves once the
  # sanitizers change inlining; they are false positives.
  target_compile_options(pellora_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-maybe-uninitialized>)
endif()

# GCC 12 at -O3 (the Release type) reports overlapping copies inside
# libstdc++'s string concatenation that cannot happen (its -Wrestrict false
# positive on `"x" + std::string`); later compilers no longer do.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(pellora_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()

# clang 19 (the fuzz build) reports libstdc++ 12's own call of
# std::get_temporary_buffer, deprecated in C++23, inside std::stable_sort.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(pellora_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-deprecated-declarations>)
endif()
