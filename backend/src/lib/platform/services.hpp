// The operating-system services commands use, each behind a small interface so
// the commands' logic can be tested with fakes.
#pragma once

namespace pellora::platform {

struct Services {};

}  // namespace pellora::platform
