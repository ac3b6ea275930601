// The window's side of handing large replies to the page as memory files: it
// points WebKit at the web-process extension that receives them, learns when
// that extension is loaded, and sends each file to the document that asked.
#include <filesystem>

#include <gio/gunixfdlist.h>

#include "shell/handover_protocol.hpp"
#include "shell/shell_state.hpp"

namespace pellora::shell {
namespace {

// Where the build and an installation put the extension, from the executable's folder.
constexpr const char* extensions_from_executable = PELLORA_WEB_EXTENSIONS_FROM_BIN;

// An extension left from another version of the program (updated on its own)
// may read the files differently: it gets none, and replies go as text.
bool own_version(GVariant* announced) {
  return announced != nullptr && g_variant_is_of_type(announced, G_VARIANT_TYPE_STRING) &&
         g_strcmp0(g_variant_get_string(announced, nullptr), PELLORA_HANDOVER_VERSION) == 0;
}

gboolean on_view_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), handover::ready_message) != 0) return FALSE;
  (**static_cast<std::shared_ptr<ShellState>*>(data)).handover_ready =
      own_version(webkit_user_message_get_parameters(message));
  return TRUE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  // Until a new web process says its extension is loaded, replies go as text.
  (**static_cast<std::shared_ptr<ShellState>*>(data)).handover_ready = false;
}

}  // namespace

void configure_handover_extension(ShellState& state) {
  std::error_code ec;
  const auto dir =
      std::filesystem::path(state.builder.options.executable).parent_path() / extensions_from_executable;
  // Without the extension every reply travels as text: slower, but complete.
  if (!std::filesystem::is_directory(dir, ec)) return;
  webkit_web_context_set_web_extensions_directory(state.web_context, dir.lexically_normal().c_str());
  GVariantBuilder origins;
  g_variant_builder_init(&origins, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string& origin : state.context.config.own_origins) g_variant_builder_add(&origins, "s", origin.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(state.web_context,
                                                                 g_variant_builder_end(&origins));
}

void watch_handover_extension(ShellState& state, gpointer handle) {
  g_signal_connect(state.view, "user-message-received", G_CALLBACK(on_view_message), handle);
  g_signal_connect(state.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), handle);
}

std::optional<std::string> hand_over(ShellState& state, std::uint64_t page, HandoverFile file) {
  if (state.view == nullptr || state.page_generation != page || !state.handover_ready) return std::nullopt;
  const std::string token = "h" + std::to_string(state.next_handover++);
  const int fd = file.fd.release();
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
      handover::file_message, g_variant_new("(st)", token.c_str(), static_cast<guint64>(file.size)), fds);
  g_object_unref(fds);
  webkit_web_view_send_message_to_page(state.view, message, nullptr, nullptr, nullptr);
  return handover_envelope(token);
}

}  // namespace pellora::shell
