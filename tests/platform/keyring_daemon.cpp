/*
 * Starts a gnome-keyring-daemon child that runs only the secrets component for one test, and
 * offers two session-bus helpers. The constructor builds an environment whose HOME and XDG_
 * variables point at scratch folders. It spawns the daemon with stdin on a pipe and stdout and
 * stderr on /dev/null, and writes the test password into that pipe when unlocking. It then polls
 * name_has_owner until org.freedesktop.secrets has an owner. The destructor sends SIGTERM and
 * reaps the child.
 */
#include "platform/keyring_daemon.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <cstdlib>
#include <vector>

#include "platform/wait_for.hpp"
#include "support/scratch_home.hpp"

extern char** environ;

namespace pellora::testing {
namespace {

constexpr const char* kTestPassword = "pellora-test-keyring";

// Copies the current environment without HOME or any XDG_ variable, then appends the variables
// scratch_home gives for folder. The daemon keeps everything else, such as
// DBUS_SESSION_BUS_ADDRESS, but sees only the test's own home and runtime folders.
std::vector<std::string> daemon_environment(const std::string& folder) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("HOME=") || entry.starts_with("XDG_")) continue;
    env.push_back(entry);
  }
  for (const auto& [name, path] : scratch_home(folder)) env.push_back(name + "=" + path);
  return env;
}

}  // namespace

// Calls the bus daemon's NameHasOwner with a 2000 ms timeout. A bus that cannot be reached, or a
// call that fails or times out, counts as not owned rather than as an error. The call's own error
// pointer is null, so nothing needs freeing there.
bool name_has_owner(const std::string& name) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_error_free(error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned != FALSE;
}

void keep_process_on_bus_close() {
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
  }
}

KeyringDaemon::KeyringDaemon(const std::string& folder, Login login) {
  int in[2];
  // O_CLOEXEC keeps both pipe ends out of the child; the dup2 file action still gives it the read
  // end as stdin, because dup2 clears the flag on the new descriptor.
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"gnome-keyring-daemon", "--foreground", "--components=secrets"};
  if (login == Login::Unlocked) args.emplace_back("--unlock");
  std::vector<char*> argv;
  // argv and envp point into the strings held by args and env, so those vectors must outlive
  // posix_spawnp and must not grow once the pointers are taken.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = daemon_environment(folder);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int err = ::posix_spawnp(&pid_, "gnome-keyring-daemon", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  if (err != 0) {
    pid_ = -1;
    ::close(in[1]);
    return;
  }
  // --unlock reads the login password from standard input, up to its end.
  if (login == Login::Unlocked) {
    const std::string password = kTestPassword;
    [[maybe_unused]] const auto n = ::write(in[1], password.data(), password.size());
  }
  ::close(in[1]);
  // ready_ stays false when the pipe or spawn failed, since those paths return earlier, and also
  // when wait_for gives up before the name appears.
  ready_ = wait_for([] { return name_has_owner("org.freedesktop.secrets"); });
}

KeyringDaemon::~KeyringDaemon() {
  // pid_ is still -1 after a failed pipe or spawn, so there is no child to signal or reap.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

}  // namespace pellora::testing
