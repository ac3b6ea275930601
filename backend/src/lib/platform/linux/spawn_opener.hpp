// The opener on Linux: the desktop's URL handler (xdg-open) started as a child
// process that is never waited for.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>

#include "platform/services.hpp"

namespace pellora::platform {

class SpawnOpener : public Opener {
 public:
  // A program name without a slash is looked up on PATH. Tests pass a recorder.
  explicit SpawnOpener(std::string program = "xdg-open") : program_(std::move(program)) {}

  std::expected<void, std::string> open(std::string_view address) override;

  // Starts the program with the address as its one argument and returns the
  // child's id; a background thread reaps it so no zombie is left behind.
  std::expected<pid_t, std::string> spawn(std::string_view address);

 private:
  std::string program_;
};

}  // namespace pellora::platform
