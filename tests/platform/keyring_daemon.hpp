// A real gnome-keyring for one test: the secrets component on the test's
// private session bus, with its own home and runtime folders, unlocked with a
// test password (or left locked).
#pragma once

#include <sys/types.h>

#include <string>

namespace pellora::testing {

class KeyringDaemon {
 public:
  enum class Login { Unlocked, Locked };

  // `folder` holds the daemon's home and runtime folders; the bus is the one
  // DBUS_SESSION_BUS_ADDRESS names. Waits until the daemon owns its name.
  KeyringDaemon(const std::string& folder, Login login);
  ~KeyringDaemon();
  KeyringDaemon(const KeyringDaemon&) = delete;
  KeyringDaemon& operator=(const KeyringDaemon&) = delete;

  bool started() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

// The process-wide session bus connection (which libsecret uses) would end the
// process when a test's private bus goes away; this keeps it alive instead.
void keep_process_on_bus_close();

// Whether a name has an owner on the session bus.
bool name_has_owner(const std::string& name);

}  // namespace pellora::testing
