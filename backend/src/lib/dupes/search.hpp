// The body of find_duplicates, run on one blocking thread: collection, size
// grouping, prefix pass, full pass with progress, grouping and order.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "state/scan_state.hpp"
#include "dupes/dup_records.hpp"
#include "dupes/passes.hpp"

namespace pellora::dupes {

inline constexpr std::uint64_t kDefaultMinSize = 1'048'576;
inline constexpr const char* kCancelledText = "cancelled";

// The duplicate sets below `root`, largest waste first, or "cancelled" once the
// flag is seen set at a check point. Never resets the flag. `on_progress`
// receives [0, total] before the full pass, every 50th file done from the
// workers, and [total, total] after a full pass that was not stopped.
std::expected<std::vector<DupGroup>, std::string> search_duplicates(const std::string& root, std::uint64_t min_size,
                                                                    state::StopSignal cancel,
                                                                    const ProgressFn& on_progress);

}  // namespace pellora::dupes
