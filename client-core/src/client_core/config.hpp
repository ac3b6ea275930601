// Where the storage API lives and the kinds a transfer can fail with.
#pragma once

#include <string>
#include <string_view>

namespace plv::client_core {

struct CoreConfig {
  std::string api_base;  // origin + "/api", no trailing slash

  // The build's vendor API server (PELLORA_API_ORIGIN) with the base path.
  static CoreConfig prod();
};

// Declaration order is part of the contract: the page compares the texts.
enum class XferError {
  Io,
  Network,
  Server,
  Unauthorized,
  VerifyEmail,
  QuotaExceeded,
  TooLarge,
};

// "io", "network", "server", "unauthorized", "verify_email", "quota_exceeded", "too_large".
std::string_view to_text(XferError kind);

}  // namespace plv::client_core
