// The start-up record the shell is started with: configuration, permission
// table, the embedded web interface and the default window icon. Built once,
// then only read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shell/app_config.hpp"
#include "shell/asset_set.hpp"
#include "shell/permissions.hpp"

namespace pellora::app {

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

struct AppContext {
  shell::AppConfig config;
  std::span<const shell::Grant> permissions;
  shell::AssetSet assets;
  WindowIcon icon;
  // The policy as served: the configured one with the scripts' hashes.
  std::string csp_header;
};

// Builds the context around the asset set (moved in). Throws only on a bug or
// exhausted memory; start-up treats that as a start-up failure.
AppContext build_app_context(shell::AssetSet assets);

}  // namespace pellora::app
