// The sign-in token commands over the platform's credential store.
#include "account/account_commands.hpp"

#include "json/json_writer.hpp"
#include "json/utf8.hpp"
#include "platform/services.hpp"

namespace pellora::account {
namespace {

// One rejection text shared by the three commands when the host offers no credential store.
constexpr const char* kNoStore = "No credential store is available.";

// Null when the environment carries no services or its services hold no credential store; every
// command checks this before using the store.
platform::CredentialStore* store_of(commands::CommandEnv& env) {
  return env.services ? env.services->credentials.get() : nullptr;
}

}  // namespace

void get_auth_token_command(const commands::Args&, commands::Call& call, commands::CommandEnv& env) {
  platform::CredentialStore* store = store_of(env);
  if (store == nullptr) return call.reply.err(kNoStore);
  // read_token gives an error or an optional token: the store's error message is forwarded as the
  // rejection, and an empty optional (no item) answers null rather than an empty string.
  auto token = store->read_token();
  if (!token) return call.reply.err(std::move(token.error()));
  if (!*token) return call.reply.ok_null();
  // An item written by another program may hold any bytes; the page gets text.
  json::JsonWriter w;
  w.string(json::to_text(**token));
  call.reply.ok(w.take());
}

void set_auth_token_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env) {
  platform::CredentialStore* store = store_of(env);
  if (store == nullptr) return call.reply.err(kNoStore);
  // The first argument is the token text; write_token's outcome, success or its error, goes
  // straight to the reply.
  call.reply.done(store->write_token(args.text(0)));
}

void clear_auth_token_command(const commands::Args&, commands::Call& call, commands::CommandEnv& env) {
  platform::CredentialStore* store = store_of(env);
  if (store == nullptr) return call.reply.err(kNoStore);
  // Like set, the reply is whatever clear_token returns, with no extra check for an absent item.
  call.reply.done(store->clear_token());
}

}  // namespace pellora::account
