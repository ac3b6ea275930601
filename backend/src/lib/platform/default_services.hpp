// The real services of this platform.
#pragma once

#include <memory>

#include "platform/services.hpp"

namespace pellora::platform {

std::shared_ptr<Services> default_services();

}  // namespace pellora::platform
