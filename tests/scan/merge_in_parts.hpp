// Builds an accumulator the way the parallel walk does: items 0..n-1 added
// in parts of `part` items, each part split in two halves merged together
// first, then the parts merged left to right.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

namespace pellora::scan::testing {

template <class Acc, class Add, class Merge>
Acc merge_in_parts(std::size_t n, std::size_t part, Add add, Merge merge) {
  Acc merged;
  for (std::size_t start = 0; start < n; start += part) {
    Acc piece;
    Acc inner;
    const std::size_t end = std::min(n, start + part);
    const std::size_t mid = start + (end - start) / 2;
    for (std::size_t i = start; i < mid; ++i) add(piece, i);
    for (std::size_t i = mid; i < end; ++i) add(inner, i);
    merge(piece, std::move(inner));
    merge(merged, std::move(piece));
  }
  return merged;
}

}  // namespace pellora::scan::testing
