#include "platform/private_bus.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace pellora::testing {

PrivateBus::PrivateBus(const std::string& folder) {
  // The config listens on a fresh socket under folder and uses folder as its service folder, so
  // .service files written there become activatable. It lets any peer send, receive and own any
  // name.
  const std::string config = folder + "/bus.conf";
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir="
                        << folder
                        << "</listen><auth>EXTERNAL</auth><servicedir>" << folder
                        << "</servicedir><policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                           "<allow own=\"*\"/></policy></busconfig>\n";
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdout becomes the pipe's write end, where --print-address=1 sends the address; O_CLOEXEC
  // keeps the read end out of the daemon.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string program = "dbus-daemon";
  std::string config_arg = "--config-file=" + config;
  std::string nofork = "--nofork";
  std::string print = "--print-address=1";
  char* argv[] = {program.data(), config_arg.data(), nofork.data(), print.data(), nullptr};
  const int err = ::posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (err != 0) {
    pid_ = -1;
    ::close(out[0]);
    return;
  }
  std::string line;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  address_ = line;
  // The earlier value is saved only when it is set, so the destructor can tell an empty value from
  // an unset one.
  if (const char* prev = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    had_previous_ = true;
    previous_ = prev;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateBus::~PrivateBus() {
  if (had_previous_) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_.c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

namespace {

constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
    "<arg type='s' name='startupId' direction='in'/></method>"
    "</interface></node>";

// Runs on the server thread for every method call on the registered object. The "&s" formats
// borrow strings from parameters, so each URI and the startup id are copied into std::string
// before the GVariant is released. Every call, known or not, gets an empty reply.
void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
  auto* self = static_cast<StandInFileManager*>(user_data);
  if (g_strcmp0(method, "ShowItems") == 0) {
    ShowItemsCall call;
    GVariantIter* iter = nullptr;
    const gchar* startup = nullptr;
    g_variant_get(parameters, "(as&s)", &iter, &startup);
    const gchar* uri = nullptr;
    while (g_variant_iter_next(iter, "&s", &uri)) call.uris.emplace_back(uri);
    g_variant_iter_free(iter);
    call.startup_id = startup;
    self->record(std::move(call));
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace

StandInFileManager::StandInFileManager(const std::string& bus_address) {
  thread_ = std::thread([this, bus_address] { serve(bus_address); });
  // Blocks until serve sets ready_, so owns_name() holds its final value, and context_ and loop_
  // are set, before the constructor returns.
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return ready_; });
}

void StandInFileManager::serve(const std::string& bus_address) {
  context_ = g_main_context_new();
  // Making the new context the thread default makes the connection created below dispatch its
  // method calls to this thread's loop, not to the global default context.
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  bool owned = false;
  if (bus != nullptr) {
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // static keeps the vtable alive as long as the registration, which keeps only a pointer to it.
    static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
    // The registration id and any error are discarded; the object stays registered until the
    // connection is closed after the loop ends.
    g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    g_dbus_node_info_unref(info);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    // A failed or timed-out RequestName leaves owned false, and the test sees this through
    // owns_name().
    if (reply != nullptr) {
      guint32 result = 0;
      g_variant_get(reply, "(u)", &result);
      owned = result == 1;  // primary owner
      g_variant_unref(reply);
    }
  }
  {
    std::lock_guard lock(mutex_);
    owns_name_ = owned;
    ready_ = true;
  }
  cv_.notify_all();
  // Runs until the destructor's idle source quits it; only after that is the connection closed and
  // unreffed on this same thread.
  g_main_loop_run(loop_);
  if (bus != nullptr) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  g_main_loop_unref(loop_);
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

StandInFileManager::~StandInFileManager() {
  // The loop may not be running yet; quitting from its own context is safe.
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_, nullptr);
  g_source_attach(quit, context_);
  g_source_unref(quit);
  thread_.join();
}

void StandInFileManager::record(ShowItemsCall call) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  cv_.notify_all();
}

// Waits at most 20 seconds for at least n calls and returns everything recorded so far, which can
// be fewer than n after a timeout. The copy is returned so callers can read it without the lock.
std::vector<ShowItemsCall> StandInFileManager::wait_for_calls(std::size_t n) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, std::chrono::seconds(20), [&] { return calls_.size() >= n; });
  return calls_;
}

}  // namespace pellora::testing
