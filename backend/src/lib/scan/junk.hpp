// What the quick-win buckets must never touch: system locations.
#pragma once

#include <string_view>

namespace pellora::scan {

// True when the rule path (lower-cased, "/"-separated) lies in a system
// location. Prefix tests only: a Library folder inside a home folder is not one.
bool is_protected(std::string_view rule_path);

}  // namespace pellora::scan
