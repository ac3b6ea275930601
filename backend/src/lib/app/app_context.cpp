/*
 * Assembles the start-up context from the shell's configuration, its permission table, the given
 * assets and the default window icon.
 */
#include "app/app_context.hpp"

#include "app/window_icon.hpp"

namespace pellora::app {

AppContext build_app_context(shell::AssetSet assets) {
  AppContext context;
  context.config = shell::build_app_config();
  context.permissions = shell::permission_grants();
  // The script hashes are read here, before the assets are moved into the context.
  context.csp_header = shell::to_header(shell::with_script_hashes(context.config.csp, assets.script_hashes));
  context.assets = std::move(assets);
  context.icon = default_window_icon();
  return context;
}

}  // namespace pellora::app
