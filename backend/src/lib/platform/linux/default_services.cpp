#include "platform/default_services.hpp"

namespace pellora::platform {

std::shared_ptr<Services> default_services() { return std::make_shared<Services>(); }

}  // namespace pellora::platform
