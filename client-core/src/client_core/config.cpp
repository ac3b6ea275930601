/*
 * prod appends "/api" to the build's API origin, and to_text gives each transfer failure kind its
 * fixed text.
 */
#include "client_core/config.hpp"

#include "shell/build_config.hpp"

namespace plv::client_core {

CoreConfig CoreConfig::prod() { return CoreConfig{std::string(pellora::shell::build::api_origin) + "/api"}; }

std::string_view to_text(XferError kind) {
  switch (kind) {
    case XferError::Io: return "io";
    case XferError::Network: return "network";
    case XferError::Server: return "server";
    case XferError::Unauthorized: return "unauthorized";
    case XferError::VerifyEmail: return "verify_email";
    case XferError::QuotaExceeded: return "quota_exceeded";
    case XferError::TooLarge: return "too_large";
  }
  // A value outside the enumerators falls through the switch and reads as "server".
  return "server";
}

}  // namespace plv::client_core
