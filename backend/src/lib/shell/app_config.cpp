/*
 * Turns the build's vendor addresses into the application's fixed configuration: the content
 * security policy, the updater endpoint and key, the origins counted as the application's own, and
 * the start URL. make_app_config does all the work from its argument alone, and build_app_config
 * only feeds it this build's constants. dsn_origin, with_script_hashes and to_header are small
 * helpers: the first trims an error-reporting address to the origin that connect-src must allow,
 * and the other two extend the policy and render it as a header value.
 */
#include "shell/app_config.hpp"

#include "shell/build_config.hpp"

namespace pellora::shell {

std::string dsn_origin(std::string_view dsn) {
  const auto scheme_end = dsn.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  std::string_view rest = dsn.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  if (rest.empty()) return {};
  return std::string(dsn.substr(0, scheme_end)) + "://" + std::string(rest);
}

AppConfig make_app_config(const VendorAddresses& vendor) {
  AppConfig config;
  // The bridge is a script message handler, not a network origin, so
  // connect-src needs no entry for it.
  std::vector<std::string> connect = {"'self'"};
  if (!vendor.dev_server_origin.empty()) {
    // The development server's module reloading talks over a web socket.
    std::string ws(vendor.dev_server_origin);
    ws.replace(0, ws.find(':'), "ws");
    connect.push_back(std::move(ws));
  }
  if (!vendor.api_origin.empty()) connect.emplace_back(vendor.api_origin);
  if (auto ingest = dsn_origin(vendor.error_reporting_dsn); !ingest.empty()) connect.push_back(std::move(ingest));
  config.csp = {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:"}},
      {"font-src", {"'self'"}},
      {"connect-src", std::move(connect)},
      {"object-src", {"'none'"}},
      {"base-uri", {"'self'"}},
      {"frame-ancestors", {"'none'"}},
  };
  if (!vendor.download_origin.empty()) {
    config.updater.endpoints.push_back(std::string(vendor.download_origin) + "/dl/disk/latest.json");
  }
  config.updater.pubkey = std::string(vendor.update_pubkey);
  config.own_origins.emplace_back(app_origin);
  // A development build loads from the dev server and counts it as its own origin as well.
  if (vendor.dev_server_origin.empty()) {
    config.start_url = std::string(app_origin) + config.window.start_page;
  } else {
    config.own_origins.emplace_back(vendor.dev_server_origin);
    config.start_url = std::string(vendor.dev_server_origin) + "/";
  }
  return config;
}

AppConfig build_app_config() {
  return make_app_config({build::api_origin, build::download_origin, build::error_reporting_dsn, build::update_pubkey,
                          build::dev_server_origin});
}

ContentSecurityPolicy with_script_hashes(ContentSecurityPolicy csp, std::span<const std::string> hashes) {
  for (CspDirective& d : csp) {
    if (d.name == "script-src") d.sources.insert(d.sources.end(), hashes.begin(), hashes.end());
  }
  return csp;
}

std::string to_header(const ContentSecurityPolicy& csp) {
  std::string out;
  for (const CspDirective& d : csp) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const std::string& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

}  // namespace pellora::shell
