// The shell's own operations the page calls ("plugin:group|op"), run on the
// main thread after the permission check.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "commands/args.hpp"
#include "json/json_writer.hpp"
#include "json/utf8.hpp"
#include "shell/permissions.hpp"
#include "shell/shell_state.hpp"

namespace pellora::shell {
namespace {

// Wraps a plain string as a JSON string literal, because replies are JSON text and values such as
// the app version must arrive as strings.
std::string quoted(std::string_view text) {
  std::string out;
  json::append_quoted(out, text);
  return out;
}

// Argument rejections read like the system commands' own.
std::string invalid_arg(std::string_view key, std::string_view op, std::string_view problem) {
  // For example: invalid args `value` for command `set_webview_zoom`: expected a number.
  return fmt::format("invalid args `{}` for command `{}`: {}", key, op, problem);
}

void listen(ShellState& st, const nlohmann::json& args, const commands::Reply& reply) {
  static const std::vector<commands::ArgSpec> specs = {{"event", commands::ArgType::Text}};
  auto read = commands::read_args("listen", specs, args);
  if (!read) return reply.err(read.error());
  const std::string& name = read->text(0);
  // Ids start at 1 and only ever count up, so they are not reused within a run. The map keeps each
  // id's event name so that unlisten can release it by id alone.
  const std::uint64_t id = st.next_listener++;
  st.listeners.emplace(id, name);
  st.events->listen(name);
  // The reply is the id as JSON number text, for example "1".
  reply.ok(std::to_string(id));
}

void unlisten(ShellState& st, const nlohmann::json& args, const commands::Reply& reply) {
  static const std::vector<commands::ArgSpec> specs = {{"event", commands::ArgType::Text},
                                                       {"eventId", commands::ArgType::U64}};
  auto read = commands::read_args("unlisten", specs, args);
  if (!read) return reply.err(read.error());
  // Releasing twice, or an id of an earlier page, changes nothing.
  if (auto it = st.listeners.find(read->u64(1)); it != st.listeners.end()) {
    // The stored name is released, not the "event" argument. That argument must still be present,
    // but only the id chooses the subscription.
    st.events->unlisten(it->second);
    st.listeners.erase(it);
  }
  reply.ok_null();
}

void set_zoom(ShellState& st, const nlohmann::json& args, const commands::Reply& reply) {
  const auto value = args.find("value");
  if (value == args.end()) {
    return reply.err(invalid_arg("value", "set_webview_zoom", "command set_webview_zoom missing required key value"));
  }
  if (!value->is_number()) return reply.err(invalid_arg("value", "set_webview_zoom", "expected a number"));
  // An integer argument is accepted as well, so 2 becomes 2.0.
  const double zoom = value->get<double>();
  // WebKit accepts any positive factor; outside this range the page is unusable.
  if (!std::isfinite(zoom) || zoom < 0.25 || zoom > 5.0) {
    // For example, 0.1, 6 and NaN are refused, while 0.25 and 5 themselves are accepted.
    return reply.err(invalid_arg("value", "set_webview_zoom", "expected a zoom factor between 0.25 and 5"));
  }
  // Once the window is gone the view is null; the call still answers null.
  if (st.view != nullptr) webkit_web_view_set_zoom_level(st.view, zoom);
  reply.ok_null();
}

// Owned by its dialog (object data), so it lives exactly as long as the dialog.
struct DialogJob {
  // The job's own copy of the reply, which answers the call after open_dialog has returned.
  commands::Reply reply;
  // Fixed when the dialog opens; it decides whether the answer is an array or a single path.
  bool multiple;
  bool answered = false;
};

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* job = static_cast<DialogJob*>(data);
  // Only the first response answers the call.
  if (job->answered) return;
  job->answered = true;
  if (response != GTK_RESPONSE_ACCEPT) {
    job->reply.ok_null();
  } else {
    // The returned list and its strings are owned here and freed once the answer is built.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    json::JsonWriter out;
    if (job->multiple) out.begin_array();
    for (GSList* f = files; f != nullptr; f = f->next) {
      out.string(json::to_text(static_cast<const char*>(f->data)));
      // A single-file answer writes only the first name and ignores the rest.
      if (!job->multiple) break;
    }
    if (job->multiple) out.end_array();
    g_slist_free_full(files, g_free);
    // An accepted dialog with no file gives "null" when one file was asked for, and "[]" when
    // several were.
    job->reply.ok(out.str().empty() ? "null" : out.take());
  }
  // This drops the reference taken at creation. If none is left, the dialog is destroyed, and its
  // object data deletes the job with it, so the job must not be used after this line.
  g_object_unref(dialog);
}

void open_dialog(ShellState& st, const nlohmann::json& args, const commands::Reply& reply) {
  // A missing "options" key counts as an empty map; a present value that is not a map is refused.
  const nlohmann::json options = args.value("options", nlohmann::json::object());
  if (!options.is_object()) return reply.err(invalid_arg("options", "open", "expected a map"));
  const bool directory = options.value("directory", false);
  const bool multiple = options.value("multiple", false);
  // A title that is missing or not a string falls back to a default that fits the chooser's mode.
  const std::string title = options.contains("title") && options["title"].is_string()
                                ? options["title"].get<std::string>()
                                : std::string(directory ? "Choose a folder" : "Choose a file");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), st.window != nullptr ? GTK_WINDOW(st.window) : nullptr,
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), multiple);
  if (const auto start = options.find("defaultPath"); start != options.end() && start->is_string()) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start->get<std::string>().c_str());
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The reply is copied into the job, which the dialog owns from the next line on.
  auto* job = new DialogJob{reply, multiple};
  g_object_set_data_full(G_OBJECT(dialog), "pellora-dialog-job", job,
                         [](gpointer p) { delete static_cast<DialogJob*>(p); });
  // The dialog runs inside the event loop: the window keeps drawing.
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), job);
  // This returns at once; the answer is given later, in on_dialog_response.
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void restart(ShellState& st, const commands::Reply& reply) {
  // The pointers point into the stored argument strings. They only need to last until execv, which
  // either replaces the process or returns.
  std::vector<char*> argv;
  for (std::string& a : st.builder.options.argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Buffered stdio output is written out now, because execv discards the old process image, and
  // its buffers with it.
  std::fflush(nullptr);
  // By path, not /proc/self/exe: an installed update replaces the file at
  // that path, and the restart must start the new one.
  const std::string& exe = st.builder.options.executable;
  ::execv(exe.empty() ? "/proc/self/exe" : exe.c_str(), argv.data());
  // execv returns only when it fails, and then errno holds the reason.
  reply.err(fmt::format("could not restart: {}", std::strerror(errno)));
}

}  // namespace

void handle_shell_operation(ShellState& st, const BridgeMessage& message, const commands::Reply& reply) {
  // This runs only for pages of the application's origin, so the caller is marked own-origin; only
  // group, operation and window label decide the check.
  const Caller caller{st.context.config.window.label, true};
  // The table comes from the app context, not from permission_grants().
  if (auto allowed = check_permission(st.context.permissions, message.cmd, caller); !allowed) {
    return reply.err(allowed.error());
  }
  // After a successful check the "plugin:" prefix is certain, so it can be cut without testing.
  const std::string_view op = std::string_view(message.cmd).substr(std::string_view("plugin:").size());
  const auto& plugins = st.builder.plugins;
  if (op == "app|version") return reply.ok(quoted(app_version));
  if (op == "app|name") return reply.ok(quoted(product_name));
  if (op == "app|identifier") return reply.ok(quoted(app_identifier));
  if (op == "event|listen") return listen(st, message.args, reply);
  if (op == "event|unlisten") return unlisten(st, message.args, reply);
  if (op == "webview|set_webview_zoom") return set_zoom(st, message.args, reply);
  // A granted operation also needs its plugin registered in the builder; without it, control falls
  // through to the "not available" answer.
  if (op == "dialog|open" && plugins.contains("dialog")) return open_dialog(st, message.args, reply);
  if (op == "process|restart" && plugins.contains("process")) return restart(st, reply);
  // The updater is null unless its plugin is registered.
  if (op.starts_with("updater|") && st.updater != nullptr) {
    return handle_updater_operation(st, op.substr(std::string_view("updater|").size()), message.args, reply);
  }
  // Granted operations that have no handler here end here too: "plugin:window|title" is answered
  // with "plugin:window|title is not available in this application".
  reply.err(fmt::format("{} is not available in this application", message.cmd));
}

}  // namespace pellora::shell
