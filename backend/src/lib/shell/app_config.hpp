// The application's fixed configuration: identity, the one window, the content
// security policy and the updater settings, all decided at build time.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::shell {

inline constexpr std::string_view product_name = "Pellora Virorov Uvoride";
inline constexpr std::string_view app_version = "1.1.3";
inline constexpr std::string_view app_identifier = "com.pellora.disk";
inline constexpr std::string_view package_name = "pellora-disk";
inline constexpr std::string_view package_description = "Pellora Virorov Uvoride - see what is using your disk space";

// The custom scheme the embedded page is served from; its origin is the
// application's own.
inline constexpr std::string_view app_scheme = "pellora";
inline constexpr std::string_view app_origin = "pellora://localhost";

struct WindowConfig {
  std::string label = "main";
  std::string title{product_name};
  std::string start_page = "/index.html";
  int width = 1120;
  int height = 780;
  int min_width = 820;
  int min_height = 560;
  bool resizable = true;
  bool web_view_zoom_keys = false;  // the page has its own zoom keys
};

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};
using ContentSecurityPolicy = std::vector<CspDirective>;

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public key file; empty: updates off
  std::string windows_install_mode = "passive";
};

struct AppConfig {
  WindowConfig window;
  ContentSecurityPolicy csp;
  UpdaterConfig updater;
  // Origins that count as the application's own (the scheme's, and the
  // development server's in a development build).
  std::vector<std::string> own_origins;
  // Where the window loads the page from: the app origin or the dev server.
  std::string start_url;
};

struct VendorAddresses {
  std::string_view api_origin;
  std::string_view download_origin;
  std::string_view error_reporting_dsn;
  std::string_view update_pubkey;
  std::string_view dev_server_origin;  // empty unless a development build
};

// The configuration for the given addresses (pure; tests pass their own).
AppConfig make_app_config(const VendorAddresses& vendor);
// The configuration this build was made with.
AppConfig build_app_config();

// "scheme://host[:port]" of an error-reporting project address
// ("https://KEY@host/42"); empty when the address is empty or has no host.
std::string dsn_origin(std::string_view dsn);

// The policy with the scripts' hash sources added to script-src.
ContentSecurityPolicy with_script_hashes(ContentSecurityPolicy csp, std::span<const std::string> hashes);
// "name src src; name src" as sent in the Content-Security-Policy header.
std::string to_header(const ContentSecurityPolicy& csp);

}  // namespace pellora::shell
