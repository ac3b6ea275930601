// Loaded by WebKit into the page's web process. It receives the memory files
// of large replies (handover_file.hpp) and lends the page a reader for each,
// so the page decodes only the parts of a reply it shows and the reply is
// never copied. A file goes only to a page of the application's own origins,
// once; its mapping ends when the page lets go of the reader.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include "shell/handover_protocol.hpp"
#include "shell/origin.hpp"

namespace {

namespace protocol = pellora::shell::handover;

constexpr const char* context_key = "pellora-main-world";

std::vector<std::string>& own_origins() {
  static std::vector<std::string> origins;
  return origins;
}

bool own_page(const char* uri) { return uri != nullptr && pellora::shell::is_own_origin(uri, own_origins()); }

// One reply's memory file, mapped read-only: the span count, the spans, the JSON.
class MappedReply {
 public:
  // Maps a sealed file of exactly `size` bytes; nullptr for anything else.
  static std::unique_ptr<MappedReply> map(int fd, std::uint64_t size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) != size || size < 4) {
      return nullptr;
    }
    // A file that could still shrink would kill this process on a read past its end.
    const int seals = ::fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & (F_SEAL_SHRINK | F_SEAL_WRITE)) != (F_SEAL_SHRINK | F_SEAL_WRITE)) return nullptr;
    void* base = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) return nullptr;
    auto reply = std::unique_ptr<MappedReply>(new MappedReply(static_cast<const char*>(base), size));
    std::memcpy(&reply->span_count_, reply->base_, sizeof reply->span_count_);
    if (4 + std::uint64_t{12} * reply->span_count_ > size) return nullptr;
    return reply;
  }
  ~MappedReply() { ::munmap(const_cast<char*>(base_), size_); }
  MappedReply(const MappedReply&) = delete;
  MappedReply& operator=(const MappedReply&) = delete;

  std::uint32_t span_count() const { return span_count_; }
  const char* spans() const { return base_ + 4; }
  const char* json() const { return spans() + std::size_t{12} * span_count_; }
  std::size_t json_size() const { return size_ - static_cast<std::size_t>(json() - base_); }

 private:
  MappedReply(const char* base, std::size_t size) : base_(base), size_(size) {}
  const char* base_;
  std::size_t size_;
  std::uint32_t span_count_ = 0;
};

// read(begin, end): the JSON's bytes [begin, end) as text.
JSCValue* read_text(double begin, double end, gpointer data) {
  const auto* reply = static_cast<const MappedReply*>(data);
  JSCContext* context = jsc_context_get_current();
  const auto limit = static_cast<double>(reply->json_size());
  if (!(begin >= 0 && begin <= end && end <= limit) || std::floor(begin) != begin || std::floor(end) != end) {
    jsc_context_throw(context, "read outside the reply");
    return jsc_value_new_undefined(context);
  }
  GBytes* bytes =
      g_bytes_new_static(reply->json() + static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
  JSCValue* text = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return text;
}

// Calls the page's receiver with (token, JSON length, spans, read). The reader
// owns the mapping from here on.
void hand_to_page(JSCContext* context, const char* token, std::unique_ptr<MappedReply> reply) {
  JSCValue* receiver = jsc_context_get_value(context, protocol::page_receiver);
  if (!jsc_value_is_function(receiver)) {
    g_object_unref(receiver);
    return;
  }
  JSCValue* spans = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT32, std::size_t{3} * reply->span_count());
  std::memcpy(jsc_value_typed_array_get_data(spans, nullptr), reply->spans(), std::size_t{12} * reply->span_count());
  const auto json_size = static_cast<double>(reply->json_size());
  JSCValue* read = jsc_value_new_function(context, "read", G_CALLBACK(read_text), reply.release(),
                                          [](gpointer p) { delete static_cast<MappedReply*>(p); }, JSC_TYPE_VALUE, 2,
                                          G_TYPE_DOUBLE, G_TYPE_DOUBLE);
  JSCValue* result = jsc_value_function_call(receiver, G_TYPE_STRING, token, G_TYPE_DOUBLE, json_size, JSC_TYPE_VALUE,
                                             spans, JSC_TYPE_VALUE, read, G_TYPE_NONE);
  // What the page's receiver throws stays in the page.
  jsc_context_clear_exception(context);
  g_clear_object(&result);
  g_object_unref(read);
  g_object_unref(spans);
  g_object_unref(receiver);
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), protocol::file_message) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE("(st)")) || fds == nullptr ||
      g_unix_fd_list_get_length(fds) != 1) {
    return TRUE;
  }
  const char* token = nullptr;
  guint64 size = 0;
  g_variant_get(params, "(&st)", &token, &size);
  auto* context = static_cast<JSCContext*>(g_object_get_data(G_OBJECT(page), context_key));
  if (context == nullptr || !own_page(webkit_web_page_get_uri(page))) return TRUE;
  const int fd = g_unix_fd_list_get(fds, 0, nullptr);  // a copy of the message's descriptor
  if (fd < 0) return TRUE;
  auto reply = MappedReply::map(fd, size);
  ::close(fd);
  if (reply) hand_to_page(context, token, std::move(reply));
  return TRUE;
}

// Each new document of a page's main frame: keep its script context, the one
// the page's own scripts run in.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_object_set_data_full(G_OBJECT(page), context_key, webkit_frame_get_js_context_for_script_world(frame, world),
                         g_object_unref);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(protocol::ready_message, g_variant_new_string(PELLORA_HANDOVER_VERSION)), nullptr,
      nullptr, nullptr);
}

}  // namespace

// The user data is the list of the application's own origins ("as").
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant* user_data) {
  auto* origins = const_cast<GVariant*>(user_data);
  if (origins != nullptr && g_variant_is_of_type(origins, G_VARIANT_TYPE_STRING_ARRAY)) {
    gsize count = 0;
    const gchar** list = g_variant_get_strv(origins, &count);
    for (gsize i = 0; i < count; ++i) own_origins().emplace_back(list[i]);
    g_free(list);
  }
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
