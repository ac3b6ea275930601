/*
 * Adapts the file actions to the command table. Each command reads its arguments, calls the action
 * with the host's platform services and answers once: with done for actions that only succeed or
 * fail, or with ok and a JSON record built by the to_json overloads and drives_json. services_of
 * supplies an empty Services when the host has none, so the actions see every facility as absent.
 * Failed paths pass through json::to_text because a path may hold any bytes.
 */
#include "actions/action_commands.hpp"

#include "json/json_writer.hpp"
#include "json/utf8.hpp"
#include "platform/services.hpp"

namespace pellora::actions {
namespace {

// Commands answer as if every facility failed when a host has no services.
platform::Services& services_of(commands::CommandEnv& env) {
  // A single default-constructed instance shared by every call; nothing in this file writes to it.
  static platform::Services none;
  return env.services ? *env.services : none;
}

}  // namespace

std::string to_json(const FileAccess& access) {
  json::JsonWriter w;
  w.begin_object().key("gated").boolean(access.gated).key("fullDisk").boolean(access.full_disk).end_object();
  return w.take();
}

std::string to_json(const std::optional<DiskUsage>& usage) {
  // No usage (a path holding a NUL, no volume service, failed figures or a zero total) replies
  // with the JSON literal null, not an object.
  if (!usage) return "null";
  json::JsonWriter w;
  w.begin_object().key("total").u64(usage->total).key("free").u64(usage->free).end_object();
  return w.take();
}

std::string to_json(const DeleteResult& result) {
  json::JsonWriter w;
  // failed is always written as an array, empty when every path went, so the reply always carries
  // both keys.
  w.begin_object().key("deleted").u64(result.deleted).key("failed").begin_array();
  for (const std::string& path : result.failed) w.string(json::to_text(path));
  w.end_array().end_object();
  return w.take();
}

std::string to_json(const ClearResult& result) {
  json::JsonWriter w;
  w.begin_object()
      .key("removed")
      .u64(result.removed)
      .key("bytes")
      .u64(result.bytes)
      .key("failed")
      .u64(result.failed)
      .end_object();
  return w.take();
}

std::string drives_json(const std::vector<std::string>& drives) {
  json::JsonWriter w;
  w.begin_array();
  // No to_text here: list_drives has already converted each mount point after "/", which is plain
  // ASCII.
  for (const std::string& d : drives) w.string(d);
  w.end_array();
  return w.take();
}

void reveal_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env) {
  call.reply.done(reveal(args.text(0), services_of(env)));
}

void open_url_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env) {
  call.reply.done(open_url(args.text(0), services_of(env)));
}

void open_file_access_settings_command(const commands::Args&, commands::Call& call, commands::CommandEnv&) {
  // The Linux answers need no environment: the settings pane is always rejected and file_access
  // always reports ungated full access.
  call.reply.done(open_file_access_settings());
}

void file_access_command(const commands::Args&, commands::Call& call, commands::CommandEnv&) {
  call.reply.ok(to_json(file_access()));
}

void list_drives_command(const commands::Args&, commands::Call& call, commands::CommandEnv& env) {
  call.reply.ok(drives_json(list_drives(services_of(env))));
}

void disk_usage_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env) {
  call.reply.ok(to_json(disk_usage(args.text(0), services_of(env))));
}

void delete_to_trash_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env) {
  // Without a Trash the pointer is null and delete_to_trash counts every path as failed.
  call.reply.ok(to_json(delete_to_trash(args.texts(0), services_of(env).trash.get())));
}

void delete_permanent_command(const commands::Args& args, commands::Call& call, commands::CommandEnv&) {
  // Default RemoveOptions: at most 32 folders open at once and no hook.
  call.reply.ok(to_json(delete_permanent(args.texts(0))));
}

void clear_bucket_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env) {
  // Unlike the others, this command needs env.state and its bucket_files to be set; only the Trash
  // goes through services_of. The first argument is the bucket key.
  call.reply.ok(to_json(clear_bucket(args.text(0), *env.state->bucket_files, services_of(env).trash.get())));
}

}  // namespace pellora::actions
