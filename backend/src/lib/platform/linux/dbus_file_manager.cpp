// ShowItems over GDBus, on a fresh connection per request so the session bus
// the environment names at that moment is the one asked.
#include "platform/linux/dbus_file_manager.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace pellora::platform {
namespace {

// Used both as the destination bus name and as the interface of the ShowItems message.
constexpr const char* kName = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";
// Applies to each query to the bus daemon; if the daemon is slow, the query fails instead of
// blocking the command.
constexpr int kBusTimeoutMs = 2000;

// These deleters release the connection, the file and the message on every return path.
struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeChars {
  void operator()(gchar* p) const { g_free(p); }
};

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};

// Calls the bus daemon itself and passes no GError, so any failure, time-out or reply of the wrong
// type comes back as null.
std::unique_ptr<GVariant, VariantUnref> bus_call(GDBusConnection* bus, const char* method, GVariant* args,
                                                 const GVariantType* reply_type) {
  return std::unique_ptr<GVariant, VariantUnref>(
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  method, args, reply_type, G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr,
                                  nullptr));
}

// Running now, or startable by the bus on demand.
bool file_manager_available(GDBusConnection* bus) {
  // If this query fails, the code falls through to the activatable list rather than giving up.
  if (auto owned = bus_call(bus, "NameHasOwner", g_variant_new("(s)", kName), G_VARIANT_TYPE("(b)"))) {
    gboolean has_owner = FALSE;
    g_variant_get(owned.get(), "(b)", &has_owner);
    if (has_owner) return true;
  }
  // Lists the names the bus can start on demand; a file manager that is installed but not running
  // is found here.
  auto names = bus_call(bus, "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"));
  if (!names) return false;
  GVariantIter* iter = nullptr;
  // The "(as)" format hands back a new iterator, which is freed below; "&s" borrows each string
  // from names, which stays alive until the function returns.
  g_variant_get(names.get(), "(as)", &iter);
  bool found = false;
  const gchar* name = nullptr;
  while (!found && g_variant_iter_next(iter, "&s", &name)) found = g_strcmp0(name, kName) == 0;
  g_variant_iter_free(iter);
  return found;
}

}  // namespace

bool DbusFileManager::show_item(std::string_view path) {
  // c_str() would cut the path at a NUL, so such a path is refused.
  if (path.find('\0') != std::string_view::npos) return false;
  const std::string path_text(path);

  // The address is resolved again on every request rather than taken from a shared connection.
  std::unique_ptr<gchar, GFreeChars> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!address) return false;
  // A private connection that authenticates and registers with the bus; closing it at the end
  // affects nothing else.
  GPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr));
  if (!bus) return false;

  bool sent = false;
  if (file_manager_available(bus.get())) {
    GPtr<GFile> file(g_file_new_for_path(path_text.c_str()));
    std::unique_ptr<gchar, GFreeChars> uri(g_file_get_uri(file.get()));
    // A NULL-terminated array, as the "^as" format requires.
    const gchar* uris[] = {uri.get(), nullptr};
    GPtr<GDBusMessage> message(g_dbus_message_new_method_call(kName, kPath, kName, "ShowItems"));
    // The second argument is an empty startup id.
    g_dbus_message_set_body(message.get(), g_variant_new("(^ass)", uris, ""));
    // No answer is awaited: the command replies once the request is on its way.
    g_dbus_message_set_flags(message.get(), G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
    // Sending only queues the message, and the flush writes it out before the connection is
    // closed, so true means it has reached the bus.
    sent = g_dbus_connection_send_message(bus.get(), message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                          nullptr) != FALSE &&
           g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr) != FALSE;
  }
  // Closed whether or not anything was sent.
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  return sent;
}

}  // namespace pellora::platform
