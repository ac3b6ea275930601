// Collecting every regular file below a folder for the duplicate search,
// passing over system, application, tool and recycle folders by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "state/scan_state.hpp"
#include "dupes/candidate.hpp"
#include "dupes/search_root.hpp"

namespace pellora::dupes {

// True for the folder names the search never enters, compared after turning
// ASCII A-Z into a-z only.
bool is_skipped_folder_name(std::string_view name);

// Appends one candidate per regular file below `root`, depth first in listing
// order, each subfolder's content in its entry's place. Folders and files are
// opened below the root's descriptor with no link followed (a root that is a
// link to a folder is listed through it); a folder already entered (a bind
// mount of one inside the tree) is not entered again, nor is a folder on a
// kernel pseudo file system (/proc, /sys, ...); a name that is not UTF-8 is
// passed over with all below it, since no reply could name it exactly. A file
// whose path text reaches PATH_MAX is not collected, and a folder too deep for
// any file in it to fit is not entered (fs/path_limit.hpp). Entries whose type
// cannot be read are skipped; a regular file whose metadata cannot be read is
// collected with size 0. Stops early, leaving a partial list, once `cancel`
// is set. Opens one folder at a time and does not recurse, so deep trees
// exhaust neither stack nor descriptors.
void collect_files(const SearchRoot& root, state::StopSignal cancel, std::vector<DupCandidate>& out);

// The same from a path.
void collect_files(const std::string& root, state::StopSignal cancel, std::vector<DupCandidate>& out);

}  // namespace pellora::dupes
