// Uploading one local file to the drive through the storage API: in one piece
// through a presigned URL below 16 MiB, in server-sized parts from 16 MiB up.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "client_core/config.hpp"
#include "client_core/http_agent.hpp"
#include "client_core/progress_reader.hpp"
#include "client_core/retry.hpp"

namespace plv::client_core {

inline constexpr std::uint64_t kSingleShotLimit = 16'777'215;  // up to this size: one piece

struct TransferSettings {
  HttpSettings http;
  Sleep sleep;  // the waits between attempts; empty: really sleep
};

struct PartSpan {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Whether part_count parts of part_size bytes fit a file of `size` bytes: they
// hold all of it and the last one starts inside it, so no part is empty and no
// offset wraps. A plan that falls short would leave part of the file unsent
// while the upload reported success; one that reaches a whole part or more
// past the end would have empty parts signed and sent, up to four billion.
bool plan_fits(std::uint64_t size, std::uint64_t part_size, std::uint32_t part_count);

// Part n (1-based) of a file of `size` bytes; requires plan_fits.
PartSpan part_span(std::uint32_t n, std::uint64_t part_size, std::uint64_t size);

// Uploads `path` (symbolic links followed when they are the user's own) under
// `name` into the folder, or into none. Returns the size uploaded. The local
// file is only read. Nothing is logged: tokens and upload URLs stay in memory.
std::expected<std::uint64_t, XferError> upload_file(const CoreConfig& config, const std::string& token,
                                                    const std::string& path, const std::string& name,
                                                    const std::optional<std::string>& folder_id,
                                                    const ProgressCallback& on_progress,
                                                    const TransferSettings& settings = {});

}  // namespace plv::client_core
