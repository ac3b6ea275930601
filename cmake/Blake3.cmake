# BLAKE3: the official C implementation (portable code, runtime SIMD dispatch and
# the x86-64 assembly kernels) from Debian's librust-blake3-dev sources, built as
# a static library with its own flags: the project's warnings are not applied.
set(PELLORA_BLAKE3_DIR "/usr/share/cargo/registry/blake3-1.3.1/c" CACHE PATH
    "Directory with blake3.h and the BLAKE3 C sources")
if(NOT EXISTS "${PELLORA_BLAKE3_DIR}/blake3.h")
  message(FATAL_ERROR "BLAKE3 C sources not found in ${PELLORA_BLAKE3_DIR} (install librust-blake3-dev)")
endif()
add_library(pellora_blake3 STATIC
  ${PELLORA_BLAKE3_DIR}/blake3.c
  ${PELLORA_BLAKE3_DIR}/blake3_dispatch.c
  ${PELLORA_BLAKE3_DIR}/blake3_portable.c
  ${PELLORA_BLAKE3_DIR}/blake3_sse2_x86-64_unix.S
  ${PELLORA_BLAKE3_DIR}/blake3_sse41_x86-64_unix.S
  ${PELLORA_BLAKE3_DIR}/blake3_avx2_x86-64_unix.S
  ${PELLORA_BLAKE3_DIR}/blake3_avx512_x86-64_unix.S)
# System headers: our -Wconversion etc. must not fire on blake3.h either.
target_include_directories(pellora_blake3 SYSTEM PUBLIC ${PELLORA_BLAKE3_DIR})
set_target_properties(pellora_blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON)
