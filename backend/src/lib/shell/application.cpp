/*
 * Builds and runs the GTK window that hosts a WebKit view, and carries the page's script messages
 * to the command layer. Application::build initializes GTK and creates one ShellState, reached
 * from every GLib callback through a heap handle. It then sets up the runtime, command queue, web
 * context, message handler, view and window, and finally loads the start URL. A bridge message
 * from the application's own origin goes either to a shell operation or to the command queue, and
 * a BridgeResponder posts its answer back through the main thread. PageEvents batches event
 * scripts for subscribed names, and each committed load resets the subscriptions and bumps the
 * page generation.
 */
#include "shell/application.hpp"

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "platform/default_services.hpp"
#include "shell/main_thread.hpp"
#include "shell/origin.hpp"
#include "shell/permissions.hpp"
#include "shell/shell_state.hpp"

namespace pellora::shell {
namespace {

// Answers one bridge call through the reply handle WebKit gave us. Answers may
// come from any thread; the envelope is built there and handed to the main
// context, which returns it only while the view exists. A large reply goes to
// the document that asked as a memory file instead (handover_file.hpp).
class BridgeResponder : public commands::Responder {
 public:
  // Takes its own references on the reply and the JavaScript context, so both outlive the signal
  // handler; they are released on the main thread, either by post or by the destructor.
  BridgeResponder(std::weak_ptr<ShellState> shell, std::uint64_t page, WebKitScriptMessageReply* reply, JSCContext* js)
      : shell_(std::move(shell)), page_(page), reply_(webkit_script_message_reply_ref(reply)),
        js_(JSC_CONTEXT(g_object_ref(js))) {}
  // Only a responder that never answered still holds the references; releasing them goes through
  // post_to_main, not the thread that drops the last reference.
  ~BridgeResponder() override {
    if (reply_ == nullptr) return;
    post_to_main([r = reply_, js = js_] {
      webkit_script_message_reply_unref(r);
      g_object_unref(js);
    });
  }
  BridgeResponder(const BridgeResponder&) = delete;
  BridgeResponder& operator=(const BridgeResponder&) = delete;

  // A large enough reply becomes a memory file, and its envelope is left empty here; hand_over
  // builds the real envelope on the main thread.
  void resolve(std::string reply_json) override {
    if (auto file = as_memory_file(reply_json)) {
      post({}, std::move(*file));
      return;
    }
    post(ok_envelope(reply_json), std::nullopt);
  }
  void reject(std::string text) override { post(err_envelope(text), std::nullopt); }

 private:
  // Goes back to plain text when the reply is below handover_min_reply, when the shell is gone,
  // when the handover is not ready, or when no file could be written.
  std::optional<HandoverFile> as_memory_file(const std::string& reply_json) const {
    if (reply_json.size() < handover_min_reply) return std::nullopt;
    auto state = shell_.lock();
    if (!state || !state->handover_ready) return std::nullopt;
    auto file = write_handover_file(reply_json);
    // Without a memory file the reply still goes as text.
    if (!file) return std::nullopt;
    return std::move(*file);
  }

  void post(std::string envelope, std::optional<HandoverFile> file) {
    // The exchange makes each answer one-shot: a second resolve or reject, and the destructor,
    // find null and do nothing.
    WebKitScriptMessageReply* r = std::exchange(reply_, nullptr);
    if (r == nullptr) return;
    post_to_main([shell = shell_, page = page_, r, js = js_, envelope = std::move(envelope),
                  file = std::move(file)]() mutable {
      // With the view gone, the reply is only unreferenced and never answered. Flushing first
      // makes pending batched events run in the page before this answer arrives.
      if (auto state = shell.lock(); state && state->view != nullptr) {
        state->events->flush();
        if (file) {
          // The document that asked is gone (or cannot take files): nobody reads this.
          envelope = hand_over(*state, page, std::move(*file)).value_or(err_envelope("the page that asked is gone"));
        }
        JSCValue* value = jsc_value_new_string(js, envelope.c_str());
        webkit_script_message_reply_return_value(r, value);
        g_object_unref(value);
      }
      webkit_script_message_reply_unref(r);
      g_object_unref(js);
    });
  }

  std::weak_ptr<ShellState> shell_;
  std::uint64_t page_;
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
};

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  // data is the never-freed handle from build. The responder keeps the page generation current
  // when the message arrived and passes it to hand_over.
  auto* state = static_cast<std::shared_ptr<ShellState>*>(data);
  ShellState& st = **state;
  commands::Reply answer(std::make_shared<BridgeResponder>(*state, st.page_generation, reply, jsc_value_get_context(value)));

  gchar* text = jsc_value_to_json(value, 0);
  // A null JSON result is parsed as empty text.
  auto message = parse_bridge_message(text != nullptr ? text : "");
  g_free(text);
  if (!message) {
    // Every path returns TRUE, telling WebKit the message is handled and its reply is answered
    // through answer.
    answer.err(message.error());
    return TRUE;
  }
  // The page asking is the one in the view now; only the app's own pages get
  // anything, system commands included.
  const char* uri = st.view != nullptr ? webkit_web_view_get_uri(st.view) : nullptr;
  const bool own = uri != nullptr && is_own_origin(uri, st.context.config.own_origins);
  if (!own) {
    answer.err(foreign_origin_refusal(message->cmd));
    return TRUE;
  }
  // "plugin:" commands are handled by the shell itself; everything else is queued, with the page
  // events serving as both sinks.
  if (message->cmd.starts_with("plugin:")) {
    handle_shell_operation(st, *message, answer);
    return TRUE;
  }
  st.queue->push(commands::Call{std::move(message->cmd), std::move(message->args), st.events, st.events, answer});
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& st = **static_cast<std::shared_ptr<ShellState>*>(data);
  // A new document has no subscriptions yet.
  if (event == WEBKIT_LOAD_COMMITTED) {
    ++st.page_generation;
    st.listeners.clear();
    st.events->clear();
  }
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return (**static_cast<std::shared_ptr<ShellState>*>(data)).view;
}

// Under automation the session gets the package's name, and create-web-view hands back the one
// existing view instead of opening another.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(package_name).c_str());
  webkit_application_info_set_version(info, 1, 1, 3);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto& st = **static_cast<std::shared_ptr<ShellState>*>(data);
  // Destroying the window sets off on_window_destroy, which clears the pointers and ends the main
  // loop.
  if (st.window != nullptr) gtk_widget_destroy(st.window);
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto& st = **static_cast<std::shared_ptr<ShellState>*>(data);
  // Clearing view is what stops later work: BridgeResponder::post and run_script both check it.
  st.view = nullptr;
  st.window = nullptr;
  gtk_main_quit();
}

// Ctrl+Q takes the same path as closing the view.
gboolean on_quit_key(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  auto& st = **static_cast<std::shared_ptr<ShellState>*>(data);
  if (st.window != nullptr) gtk_widget_destroy(st.window);
  return TRUE;
}

// Without a GPU (no DRM render node: a virtual machine, a virtual or remote
// display) WebKit would composite through a software OpenGL, which took
// several cores for the scanning card's animation and 100 MB more in the web
// process; drawing on the CPU costs a fraction of that.
bool has_gpu() {
  std::error_code ec;
  // The error_code overload turns a missing /dev/dri into an empty loop and false, not an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

GdkPixbuf* icon_pixbuf(const app::WindowIcon& icon) {
  // The pixels must be exactly width×height×4 bytes of RGBA: a 16×16 icon needs 1024. Each row is
  // width×4 bytes long.
  if (icon.rgba.size() != static_cast<std::size_t>(icon.width * icon.height * 4) || icon.width == 0) return nullptr;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

std::expected<std::unique_ptr<Application>, std::string> Application::build(ShellBuilder builder,
                                                                             app::AppContext context) {
  // Fails with the DISPLAY value GTK could not open, or an empty value when it is unset.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return std::unexpected(fmt::format("failed to initialize GTK: cannot open display: {}",
                                       display != nullptr ? display : ""));
  }
  // The builder's setup runs after GTK is up and before any state exists; its error aborts the
  // build.
  if (builder.setup) {
    if (auto ok = builder.setup(); !ok) return std::unexpected(ok.error());
  }
  g_set_prgname(std::string(package_name).c_str());
  g_set_application_name(std::string(product_name).c_str());

  auto state = std::make_shared<ShellState>();
  state->builder = std::move(builder);
  state->context = std::move(context);
  const bool automation = state->builder.options.automation;
  // Handed to every GLib callback; never freed: the state lives until the
  // process ends, and quitting does not tear it down.
  auto* handle = new std::shared_ptr<ShellState>(state);

  state->runtime = std::make_unique<commands::TaskRuntime>();
  state->env = commands::CommandEnv{state->builder.state, state->runtime.get(), platform::default_services(),
                                    state->builder.usage_ping};
  state->events = std::make_shared<PageEvents>(state);
  // An update service exists only when the builder lists the "updater" plugin.
  if (state->builder.plugins.contains("updater")) state->updater = make_update_service(*state);
  auto dispatcher = state->builder.dispatcher;
  // The raw state pointer in the dispatcher stays valid because the handle above is never freed.
  state->queue = std::make_unique<CommandQueue>(
      [dispatcher, st = state.get()](commands::Call call) { dispatcher(std::move(call), st->env); });

  // Automation sessions get a fresh, memory-only data store each time.
  state->web_context = automation ? webkit_web_context_new_ephemeral() : webkit_web_context_new();
  webkit_web_context_set_automation_allowed(state->web_context, automation);
  if (automation) g_signal_connect(state->web_context, "automation-started", G_CALLBACK(on_automation_started), handle);
  register_asset_scheme(*state);
  configure_handover_extension(*state);

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  // The page posts to the handler name "ipc", and the signal detail "::ipc" picks those messages
  // out.
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "ipc", nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::ipc", G_CALLBACK(on_bridge_message), handle);

  state->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state->web_context,
                                             "user-content-manager", ucm, "is-controlled-by-automation",
                                             automation ? TRUE : FALSE, nullptr));
  // The view holds its own reference to the content manager.
  g_object_unref(ucm);
  if (!has_gpu()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(state->view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // The web view has no zoom keys of its own here; the page's zoom keys call
  // plugin:webview|set_webview_zoom.
  g_signal_connect(state->view, "load-changed", G_CALLBACK(on_load_changed), handle);
  g_signal_connect(state->view, "close", G_CALLBACK(on_view_close), handle);
  watch_handover_extension(*state, handle);
  install_navigation_policy(*state);

  const WindowConfig& wc = state->context.config.window;
  state->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(state->window);
  gtk_window_set_title(window, wc.title.c_str());
  gtk_window_set_default_size(window, wc.width, wc.height);
  gtk_window_set_resizable(window, wc.resizable);
  GdkGeometry hints{};
  hints.min_width = wc.min_width;
  hints.min_height = wc.min_height;
  // The minimum size is set through geometry hints, not a size request.
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (GdkPixbuf* icon = icon_pixbuf(state->context.icon)) {
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  }
  GtkAccelGroup* accels = gtk_accel_group_new();
  gtk_accel_group_connect(accels, GDK_KEY_q, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE,
                          g_cclosure_new(G_CALLBACK(on_quit_key), handle, nullptr));
  gtk_window_add_accel_group(window, accels);
  g_object_unref(accels);
  g_signal_connect(state->window, "destroy", G_CALLBACK(on_window_destroy), handle);
  gtk_container_add(GTK_CONTAINER(state->window), GTK_WIDGET(state->view));

  // Under automation the driver decides what to load.
  if (!automation) webkit_web_view_load_uri(state->view, state->context.config.start_url.c_str());
  gtk_widget_show_all(state->window);
  gtk_widget_grab_focus(GTK_WIDGET(state->view));
  // The window and view now belong to GTK; Application keeps the shared state.
  return std::unique_ptr<Application>(new Application(std::move(state)));
}

int Application::run() {
  // Blocks until on_window_destroy calls gtk_main_quit; the result is always 0.
  gtk_main();
  return 0;
}

// Events with no listener are dropped before any script is built, and the script is built outside
// the lock.
void PageEvents::emit(std::string_view event, std::string payload_json) {
  {
    std::lock_guard lock(mutex_);
    if (!listened_.contains(std::string(event))) return;
  }
  auto script = event_script(event, payload_json);
  if (!script) return;
  std::optional<EventBatch::Clock::duration> wait;
  {
    std::lock_guard lock(mutex_);
    // add returns a wait only for an event that needs a flush scheduled; the other events ride on
    // a flush already on its way.
    wait = batch_.add(*script, EventBatch::Clock::now());
  }
  if (!wait) return;  // its batch is on its way already
  // The deliver lambda holds only a weak pointer, so a flush after shutdown does nothing.
  auto deliver = [shell = shell_] {
    if (auto state = shell.lock()) state->events->flush();
  };
  if (*wait <= EventBatch::Clock::duration::zero()) {
    post_to_main(deliver);
  } else {
    // The wait is rounded up to whole milliseconds, so the flush never comes before the batch is
    // due.
    post_to_main_after(std::chrono::ceil<std::chrono::milliseconds>(*wait), deliver);
  }
}

void run_script(ShellState& state, std::string_view script) {
  if (state.view == nullptr) return;
  // Fire-and-forget: the result and any script error are ignored.
  webkit_web_view_evaluate_javascript(state.view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// The batch is taken under the lock but run outside it, and an empty batch runs nothing.
void PageEvents::flush() {
  std::string script;
  {
    std::lock_guard lock(mutex_);
    script = batch_.take(EventBatch::Clock::now());
  }
  auto state = shell_.lock();
  if (script.empty() || !state) return;
  run_script(*state, script);
}

void PageEvents::listen(const std::string& name) {
  std::lock_guard lock(mutex_);
  // Subscriptions are counted: a name listened to twice needs two unlisten calls.
  ++listened_[name];
}

void PageEvents::unlisten(const std::string& name) {
  std::lock_guard lock(mutex_);
  // Unlistening a name that is not listened to does nothing.
  if (auto it = listened_.find(name); it != listened_.end() && --it->second <= 0) listened_.erase(it);
}

void PageEvents::clear() {
  std::lock_guard lock(mutex_);
  listened_.clear();
  // Pending scripts are thrown away, so events meant for the old document never run in the new
  // one.
  batch_.take(EventBatch::Clock::now());
}

}  // namespace pellora::shell
