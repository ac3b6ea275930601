// archive_to_drive: one file to the cloud drive, every outcome as an
// ArchiveResult.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "client_core/config.hpp"

namespace pellora::account {

// {"ok":…,"error":…,"bytes":…}: the size on success; the kind's text and 0 on failure.
std::string archive_result_json(const std::expected<std::uint64_t, plv::client_core::XferError>& outcome);

}  // namespace pellora::account
