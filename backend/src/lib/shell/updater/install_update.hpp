// Downloading an offered release and installing it over the executable:
// staged beside it, checked against its minisign signature, then renamed
// into place. Where only an administrator may replace the executable, the
// checked download goes to the administrator's install step instead. Any
// failure leaves the installed executable as it was.
#pragma once

#include <expected>
#include <string>

#include "shell/updater/download_progress.hpp"
#include "shell/updater/http_get.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/release.hpp"

namespace pellora::shell::updater {

struct InstallTarget {
  std::string executable;
  // What asks for administrator rights (pkexec) when they are needed.
  std::string launcher;
};

std::expected<void, std::string> install_update(const Offer& offer, const PublicKey& key, const InstallTarget& target,
                                                const FetchLimits& limits, DownloadProgress& progress);

}  // namespace pellora::shell::updater
