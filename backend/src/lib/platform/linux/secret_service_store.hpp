// The credential store on Linux: the Secret Service (gnome-keyring, KeePassXC,
// ...) through libsecret. One item, found by its attributes service
// "com.pellora.disk" and account "auth-token"; the token is never kept
// anywhere else, so with no Secret Service every call fails.
#pragma once

#include <chrono>
#include <mutex>

#include "platform/services.hpp"

namespace pellora::platform {

class SecretServiceStore final : public CredentialStore {
 public:
  struct Limits {
    // Finding a Secret Service on the session bus and opening a session with
    // it: a desktop without one must not keep the caller waiting.
    std::chrono::milliseconds reach{2000};
    // One read, write or removal, including the desktop's unlock prompt for a
    // locked keyring, which waits for the user.
    std::chrono::milliseconds operation{60000};
  };

  SecretServiceStore() : SecretServiceStore(Limits{}) {}
  explicit SecretServiceStore(Limits limits) : limits_(limits) {}

  std::expected<std::optional<std::string>, std::string> read_token() override;
  std::expected<void, std::string> write_token(std::string_view token) override;
  std::expected<void, std::string> clear_token() override;

 private:
  Limits limits_;
  std::mutex mutex_;  // one call at a time; each runs its own main context
};

}  // namespace pellora::platform
