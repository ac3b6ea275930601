// Result assembly: the walk's tree and accumulator become the ScanResult and
// the new bucket map.
#pragma once

#include "state/scan_state.hpp"
#include "scan/records.hpp"
#include "scan/walk.hpp"

namespace pellora::scan {

inline constexpr std::size_t kBiggestListed = 50;
inline constexpr std::size_t kFoldersListed = 50;
inline constexpr std::size_t kExtensionsListed = 24;
inline constexpr std::size_t kQuickWinFilesListed = 300;

struct Assembled {
  ScanResult result;
  state::BucketMap bucket_map;
};

Assembled assemble(WalkOutput walked);

}  // namespace pellora::scan
