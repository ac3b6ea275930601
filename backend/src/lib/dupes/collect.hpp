// Collecting every regular file below a folder for the duplicate search,
// passing over system, application, tool and recycle folders by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "state/scan_state.hpp"
#include "dupes/candidate.hpp"

namespace pellora::dupes {

// True for the folder names the search never enters, compared after turning
// ASCII A-Z into a-z only.
bool is_skipped_folder_name(std::string_view name);

// Appends one candidate per regular file below `root` (the exact bytes given;
// a root that is a link to a folder is listed through it), depth first in
// listing order, each subfolder's content in its entry's place. Links below the
// root are never followed; entries whose type cannot be read are skipped; a
// regular file whose metadata cannot be read is collected with size 0. Stops
// early, leaving a partial list, once `cancel` is set. Opens one folder at a
// time and does not recurse, so deep trees exhaust neither stack nor descriptors.
void collect_files(const std::string& root, const state::CancelFlag& cancel, std::vector<DupCandidate>& out);

}  // namespace pellora::dupes
