/*
 * Builds and sends the anonymous usage ping. production_ping sets the target: the build's API
 * origin plus the ping path, a 6-second limit for the whole request, and the system's identifier
 * sources. ping_body renders the JSON, and send_usage_ping joins the two with a single POST whose
 * answer is dropped.
 */
#include "account/usage_ping.hpp"

#include <nlohmann/json.hpp>

#include "account/os_version.hpp"
#include "shell/app_config.hpp"
#include "shell/build_config.hpp"

namespace pellora::account {

PingTarget production_ping() {
  PingTarget target;
  target.url = std::string(shell::build::api_origin) + "/api/public/telemetry/ping";
  target.http.total_timeout = std::chrono::milliseconds(6000);
  target.sources = system_sources();
  return target;
}

std::string ping_body(const std::string& install_id, const std::string& os_version) {
  const nlohmann::json body{
      {"appVersion", shell::app_version}, {"arch", "x86_64"}, {"installId", install_id},
      {"os", "linux"},                   {"osVersion", os_version},
  };
  // An indent of -1 gives the compact form, and the replace handler substitutes invalid UTF-8 in
  // the identifier or version instead of throwing; the object's keys come out sorted.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void send_usage_ping(const PingTarget& target) {
  const std::string body = ping_body(install_id(target.sources), os_version());
  plv::client_core::HttpAgent agent(target.http);
  const std::string headers[] = {"Content-Type: application/json"};
  (void)agent.post(target.url, headers, body);
}

}  // namespace pellora::account
