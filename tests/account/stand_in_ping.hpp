// The usage ping aimed at the stand-in server, the installation's identifier
// kept in a scratch state folder: a test run counts as no installation and
// posts nowhere else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "account/usage_ping.hpp"

namespace pellora::testing {

inline account::PingTarget stand_in_ping(const std::string& origin, const std::string& state_home) {
  account::PingTarget target = account::production_ping();
  target.url = origin + "/api/public/telemetry/ping";
  target.sources.getenv = [state_home](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "XDG_STATE_HOME") return state_home;
    return std::nullopt;
  };
  return target;
}

}  // namespace pellora::testing
