// The anonymous usage ping: which version runs on which system release, under
// the installation's identifier. No account data, no token; its outcome is
// never reported, retried or logged.
#pragma once

#include <string>

#include "account/install_id.hpp"
#include "client_core/http_agent.hpp"

namespace pellora::account {

struct PingTarget {
  std::string url;                   // the vendor's ".../api/public/telemetry/ping"
  plv::client_core::HttpSettings http;  // 6 s for the whole request
  InstallIdSources sources;
};

// The build's ping address with the system's sources.
PingTarget production_ping();

// The body, compact with its keys in byte order.
std::string ping_body(const std::string& install_id, const std::string& os_version);

// Sends one ping and waits for it to end, whatever the answer.
void send_usage_ping(const PingTarget& target);

}  // namespace pellora::account
