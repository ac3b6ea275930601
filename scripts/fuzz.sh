#!/usr/bin/env bash
# The fuzz targets of the parsers of outside input (fuzz/): libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, built in build/fuzz with
# clang 19 (the back end needs std::expected, which clang 14 cannot compile
# from libstdc++ 12; g++ has no libFuzzer instrumentation).
#
#   scripts/fuzz.sh                      every kept input once, then each target
#                                        for 10 s (what CI runs)
#   scripts/fuzz.sh SECONDS [TARGET...]  the same with each target (all by
#                                        default) running SECONDS, side by side
#
# What a run finds stays in build/fuzz/fuzz/work/TARGET and is used again by the
# next run; a failure leaves its input in build/fuzz/fuzz/artifacts/. Replay one
# with `build/fuzz/fuzz/bin/TARGET FILE`, and once mended keep it in
# fuzz/regressions/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/fuzz
seconds=${1:-10}
shift || true
only=()
if (($# > 0)); then only=(-R "^($(IFS='|'; echo "$*"))\\."); fi

cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DPELLORA_FUZZ=ON -DPELLORA_FUZZ_SECONDS="$seconds" -DPELLORA_BUILD_SHELL=OFF -DPELLORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --target fuzzers --parallel "$(nproc)"

# Stacks with function names and lines.
ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer || true) UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" -L fuzz "${only[@]}"
