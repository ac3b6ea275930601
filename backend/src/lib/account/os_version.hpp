// The operating system's release for the usage ping: VERSION_ID of os-release.
#pragma once

#include <string>
#include <string_view>

namespace pellora::account {

// VERSION_ID of an os-release text, its quotes removed; "" when absent.
std::string version_id_of(std::string_view os_release);

// From /etc/os-release, or /usr/lib/os-release when that cannot be read.
std::string os_version();

}  // namespace pellora::account
