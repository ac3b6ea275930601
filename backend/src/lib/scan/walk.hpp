// The directory walk: one folder and everything below it becomes a ScanNode
// tree plus the ScanAcc of the whole walk.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

#include "state/scan_state.hpp"
#include "commands/call.hpp"
#include "scan/bucket_combos.hpp"
#include "scan/records.hpp"
#include "scan/scan_acc.hpp"

namespace pellora::scan {

inline constexpr std::size_t kMaxChildren = 60;  // plus one grouping node

struct WalkOutput {
  ScanNode root;
  ScanAcc acc;
  BucketComboTally combos;
};

// Walks the folder at `path` (file-system bytes, exactly as the command got
// them; a link there is followed, links below are not). Runs folders as tasks
// in the calling thread's oneTBB arena and returns when all are done. `user`
// is the user the program runs as, whose own files the shared temporary
// folders may offer. The cancel flag is polled before every entry; `window`
// (may be null) receives scan-progress events. Never fails: what cannot be
// read is left empty or out, and so is every folder on a kernel pseudo file
// system (/proc, /sys, ...), kept with its time but nothing in it. An entry
// whose path text would reach PATH_MAX (fs/path_limit.hpp) is counted in
// every total but recorded nowhere: the deepest recorded folder above shows
// all it holds of such entries as one child without a path, "N items beyond
// the path limit", ranked and grouped like any other child.
WalkOutput walk(std::string_view path, std::uint64_t now, uid_t user, state::StopSignal cancel,
                commands::EventSink* window);

}  // namespace pellora::scan
