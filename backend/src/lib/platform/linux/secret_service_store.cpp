/*
 * Reads, writes and removes the one sign-in token item in the Secret Service through libsecret.
 * Each public method holds the store's mutex, builds the item's attribute table, and passes two
 * lambdas to with_service: one starts a libsecret asynchronous operation and the other finishes
 * it. with_service creates a PrivateContext on the calling thread, opens the service with a
 * session within limits.reach, and then runs the operation within limits.operation. Time-outs and
 * D-Bus errors become message text. Results, errors, values and tables are released by unique_ptr
 * deleters on every return path.
 */
#include "platform/linux/secret_service_store.hpp"

#include <libsecret/secret.h>

#include <functional>
#include <memory>
#include <utility>

#include "platform/linux/private_context.hpp"

namespace pellora::platform {
namespace {

// Matched on the two attributes only, not on the schema name, as the macOS
// Keychain matches a generic password by service and account.
const SecretSchema kSchema = {"com.pellora.disk",
                              SECRET_SCHEMA_DONT_MATCH_NAME,
                              {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                              0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
// The item's label, passed only when the token is written.
constexpr const char* kLabel = "Pellora sign-in token";

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
using ResultPtr = std::unique_ptr<GAsyncResult, GObjectUnref>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;

struct HashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// Both attribute values are fixed, so read, write and clear all address the same item; each call
// builds a fresh table, and the argument list ends with nullptr.
AttributesPtr item_attributes() {
  return AttributesPtr(secret_attributes_build(&kSchema, "service", "com.pellora.disk", "account", "auth-token",
                                               nullptr));
}

// Whole seconds are written in seconds, anything else in ms: 2000 gives "2 seconds", 1000 gives "1
// second", 1500 gives "1500 ms", 60000 gives "60 seconds".
std::string seconds_text(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds")
                        : std::to_string(ms) + " ms";
}

// The system's description, without GDBus's "GDBus.Error:name: " prefix.
std::string describe(const GError* error) {
  // Both errors mean that nothing owns the Secret Service name, so a fixed sentence replaces the
  // bus's own text.
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
    return "No Secret Service (such as gnome-keyring) is running on the session bus.";
  }
  // The error is const and stripping rewrites the message in place, so a copy is stripped instead.
  ErrorPtr copy(g_error_copy(error));
  g_dbus_error_strip_remote_error(copy.get());
  return copy->message;
}

using Operate = std::function<void(SecretService*, GCancellable*, GAsyncReadyCallback, gpointer)>;
// True on success; false with the error set, or false without one for an
// outcome the caller counts as success.
using Finish = std::function<bool(SecretService*, GAsyncResult*, GError**)>;

// One call: reach the service within the first limit, then run the operation
// within the second.
std::expected<void, std::string> with_service(const SecretServiceStore::Limits& limits, const Operate& operate,
                                              const Finish& finish) {
  // Declared first, so it is destroyed last: the service and the error are released while this
  // context is still the thread's default.
  PrivateContext context;

  AsyncOutcome opened = context.run(
      [](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, c, cb, data);
      },
      limits.reach);
  const std::string no_answer = "No Secret Service answered within " + seconds_text(limits.reach) + ".";
  // A null result means the open call ignored its cancellation past the grace period.
  if (opened.result == nullptr) return std::unexpected(no_answer);
  GError* raw = nullptr;
  // The temporary ResultPtr drops the outcome's reference once the finish call has returned.
  ServicePtr service(secret_service_open_finish(ResultPtr(opened.result).get(), &raw));
  ErrorPtr error(raw);
  // After a time-out, the error is the cancellation itself, so the limit's message is reported
  // instead.
  if (!service) return std::unexpected(opened.timed_out ? no_answer : describe(error.get()));

  AsyncOutcome done = context.run(
      [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) { operate(service.get(), c, cb, data); },
      limits.operation);
  const std::string too_slow = "The keyring did not answer within " + seconds_text(limits.operation) + ".";
  if (done.result == nullptr) return std::unexpected(too_slow);
  raw = nullptr;
  // finish may return false without setting an error; the caller counts that outcome as success.
  const bool ok = finish(service.get(), ResultPtr(done.result).get(), &raw);
  error.reset(raw);
  // For example, clearing when no item exists, or reading when there is no token, ends here
  // without an error.
  if (ok || !error) return {};
  return std::unexpected(done.timed_out ? too_slow : describe(error.get()));
}

}  // namespace

std::expected<std::optional<std::string>, std::string> SecretServiceStore::read_token() {
  // Only one call runs on this store at a time.
  std::lock_guard lock(mutex_);
  AttributesPtr attributes = item_attributes();
  std::optional<std::string> token;
  auto outcome = with_service(
      limits_,
      [&](SecretService* s, GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_service_lookup(s, &kSchema, attributes.get(), c, cb, data);
      },
      [&](SecretService* s, GAsyncResult* result, GError** error) {
        ValuePtr value(secret_service_lookup_finish(s, result, error));
        // When no item matches, the token is left empty, so read_token returns an empty optional
        // rather than an error.
        if (!value) return false;  // no item, unless an error is set
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        // Built from the pointer and length, so every byte of the stored value is kept as it is.
        token.emplace(bytes, length);
        return true;
      });
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return token;
}

std::expected<void, std::string> SecretServiceStore::write_token(std::string_view token) {
  std::lock_guard lock(mutex_);
  AttributesPtr attributes = item_attributes();
  // The value is built from the token's size, so the token needs no terminating NUL; the lambda
  // below uses it by reference for the whole call.
  ValuePtr value(secret_value_new(token.data(), static_cast<gssize>(token.size()), "text/plain"));
  return with_service(
      limits_,
      [&](SecretService* s, GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        // The item of the same attributes in the default collection is replaced.
        secret_service_store(s, &kSchema, attributes.get(), SECRET_COLLECTION_DEFAULT, kLabel, value.get(), c, cb,
                             data);
      },
      [](SecretService* s, GAsyncResult* result, GError** error) {
        return secret_service_store_finish(s, result, error) != FALSE;
      });
}

std::expected<void, std::string> SecretServiceStore::clear_token() {
  std::lock_guard lock(mutex_);
  AttributesPtr attributes = item_attributes();
  return with_service(
      limits_,
      [&](SecretService* s, GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_service_clear(s, &kSchema, attributes.get(), c, cb, data);
      },
      // False without an error: there was nothing to remove.
      [](SecretService* s, GAsyncResult* result, GError** error) {
        return secret_service_clear_finish(s, result, error) != FALSE;
      });
}

}  // namespace pellora::platform
