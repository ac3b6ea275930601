// The application's own origin: the custom scheme that serves the embedded
// asset set, every reply carrying the content security policy.
#include <libsoup/soup.h>

#include "shell/asset_set.hpp"
#include "shell/shell_state.hpp"

namespace pellora::shell {
namespace {

// Sends one complete reply. The body moves into a heap string that the GBytes frees when its last
// reference drops, so the stream reads it without a copy. The length is taken before the move.
void finish(WebKitURISchemeRequest* request, guint status, std::string body, std::string_view mime,
            const std::string& csp) {
  const auto length = static_cast<gint64>(body.size());
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference to the bytes, and the response holds its own reference to
  // the stream, so these local references can be dropped at once.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(mime).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  // data is the heap shared_ptr given at registration, which is why it is dereferenced twice.
  const ShellState& st = **static_cast<std::shared_ptr<ShellState>*>(data);
  const std::string& csp = st.context.csp_header;
  // One host only, so the origin is exactly the app's.
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A missing URI, or one with a different host, gets 404 without the assets being searched.
  if (uri == nullptr || !std::string_view(uri).starts_with(std::string(app_origin) + "/")) {
    finish(request, 404, "not found", "text/plain", csp);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = serve_asset(st.context.assets, path != nullptr ? path : "/");
  if (!asset) {
    // A missing file gives 404 and a stream that fails to decompress gives 500; these error
    // replies carry the policy too.
    if (asset.error() == ServeError::NotFound) {
      finish(request, 404, "not found", "text/plain", csp);
    } else {
      finish(request, 500, "damaged asset", "text/plain", csp);
    }
    return;
  }
  finish(request, 200, std::move(asset->bytes), asset->mime, csp);
}

}  // namespace

void register_asset_scheme(ShellState& state) {
  const std::string scheme(app_scheme);
  // shared_from_this requires the state to be owned by a shared_ptr already; the copy on the heap
  // keeps it alive for every request the scheme serves.
  webkit_web_context_register_uri_scheme(state.web_context, scheme.c_str(), &on_request,
                                         new std::shared_ptr<ShellState>(state.shared_from_this()), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(state.web_context);
  // A secure context (like https), and module scripts in CORS mode may load.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace pellora::shell
