// The real services on Linux.
#include "platform/default_services.hpp"

#include "platform/linux/dbus_file_manager.hpp"
#include "platform/linux/secret_service_store.hpp"
#include "platform/linux/spawn_opener.hpp"
#include "platform/linux/volume_sources.hpp"
#include "platform/linux/xdg_trash.hpp"

namespace pellora::platform {

// Builds a new Services on every call, each member a fresh instance, so two callers never share an
// implementation object.
std::shared_ptr<Services> default_services() {
  auto services = std::make_shared<Services>();
  services->opener = std::make_shared<SpawnOpener>();
  services->file_manager = std::make_shared<DbusFileManager>();
  services->trash = std::make_shared<XdgTrash>();
  services->mounts = std::make_shared<ProcMountTable>();
  services->volumes = std::make_shared<TimedVolumeProbe>();
  // Uses the default Limits: 2 seconds to reach a Secret Service and 60 seconds for each read,
  // write or removal.
  services->credentials = std::make_shared<SecretServiceStore>();
  return services;
}

}  // namespace pellora::platform
