// Downloading an offered release and installing it over the executable:
// staged beside it, checked against its minisign signature, then renamed
// into place. Any failure leaves the installed executable as it was.
#pragma once

#include <expected>
#include <string>

#include "shell/updater/download_progress.hpp"
#include "shell/updater/http_get.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/release.hpp"

namespace pellora::shell::updater {

std::expected<void, std::string> install_update(const Offer& offer, const PublicKey& key,
                                                const std::string& executable_path, const FetchLimits& limits,
                                                DownloadProgress& progress);

}  // namespace pellora::shell::updater
