/*
 * Answers WebKit's requests for the two custom schemes. Both handlers parse the address, accept
 * only the host localhost, turn the path into a body stream and pass it to one shared routine that
 * builds the response with its headers. Page requests are served from files embedded in the
 * program, asset requests from a descriptor opened on disk within the configured scope.
 * Registration gives both handlers the same SchemeData pointer, which they read on each request.
 */
#include "shell/schemes.hpp"

#include <gio/gunixinputstream.h>

#include <memory>

#include "lib/paths/page_files.hpp"
#include "shell/embedded_files.hpp"

namespace tovrin::shell {
namespace {

// The release function is a template argument, so the deleter has no state. For CharPtr, T is
// void: the char* converts to void* on the call, as g_free expects.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using UriPtr = std::unique_ptr<GUri, Deleter<GUri, g_uri_unref>>;
using CharPtr = std::unique_ptr<char, Deleter<void, g_free>>;

// The response takes its own reference to body, so the caller still has to drop the one it holds.
// A null mime leaves the type out of both places.
void finish(WebKitURISchemeRequest* request, int status, const char* reason, GInputStream* body, gint64 length,
            const char* mime, std::initializer_list<std::pair<const char*, const char*>> headers) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
  webkit_uri_scheme_response_set_status(response, status, reason);
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (mime) {
    webkit_uri_scheme_response_set_content_type(response, mime);
    // fetch() sees only the header, not the content type above.
    soup_message_headers_append(h, "Content-Type", mime);
  }
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name, value);
  // The response takes ownership of h here, which is why h is not freed in this function.
  webkit_uri_scheme_response_set_http_headers(response, h);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_empty(WebKitURISchemeRequest* request, int status, const char* reason,
                  std::initializer_list<std::pair<const char*, const char*>> headers) {
  GInputStream* empty = g_memory_input_stream_new();
  finish(request, status, reason, empty, 0, "text/plain", headers);
  g_object_unref(empty);
}

// The parsed request address, or null when its host is not "localhost".
UriPtr localhost_uri(WebKitURISchemeRequest* request) {
  // The encoded flag keeps percent escapes in the path. The page handler unescapes it itself,
  // while the asset handler passes it on still escaped.
  UriPtr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr));
  if (!uri || g_strcmp0(g_uri_get_host(uri.get()), "localhost") != 0) return nullptr;
  return uri;
}

void on_page_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* data = static_cast<const SchemeData*>(user_data);
  UriPtr uri = localhost_uri(request);
  if (!uri) return finish_empty(request, 404, "Not Found", {});
  // A malformed escape such as %zz unescapes to null, and the request is then resolved as "/".
  CharPtr path(g_uri_unescape_string(g_uri_get_path(uri.get()), nullptr));
  std::optional<std::string> key = resolve_page_key(path ? path.get() : "/",
                                                    [](std::string_view k) { return find_embedded(k) != nullptr; });
  const EmbeddedFile* file = key ? find_embedded(*key) : nullptr;
  GBytes* bytes = file ? inflate_embedded(*file) : nullptr;
  if (!bytes) return finish_empty(request, 404, "Not Found", {});
  // The copy guarantees a NUL-terminated string for the C calls below.
  std::string mime(file->mime);
  GInputStream* body = g_memory_input_stream_new_from_bytes(bytes);
  // The policy goes by the ending of the resolved key, not of the requested path, so "/" gets it
  // too when it resolves to an HTML file.
  if (key->ends_with(".html"))
    finish(request, 200, "OK", body, g_bytes_get_size(bytes), mime.c_str(),
           {{"Content-Security-Policy", data->csp.c_str()}});
  else
    finish(request, 200, "OK", body, g_bytes_get_size(bytes), mime.c_str(), {});
  g_object_unref(body);
  g_bytes_unref(bytes);
}

// Cross-origin reads are answered for the page origin only.
constexpr std::pair<const char*, const char*> kAllowPageOrigin{"Access-Control-Allow-Origin", "tovrin://localhost"};

// Local documents run sandboxed under the preview's loading policy (see kLocalFilePolicy).
constexpr std::pair<const char*, const char*> kPolicy{"Content-Security-Policy", kLocalFilePolicy};
constexpr std::pair<const char*, const char*> kNoSniff{"X-Content-Type-Options", "nosniff"};

void on_asset_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* data = static_cast<const SchemeData*>(user_data);
  UriPtr uri = localhost_uri(request);
  AssetAnswer answer = uri ? resolve_asset_request(data->scope, g_uri_get_path(uri.get())) : AssetAnswer{};
  // The refusals carry the origin header as well, since without it a script of the page would see
  // a network error instead of the status.
  if (answer.status == 403) return finish_empty(request, 403, "Forbidden", {kAllowPageOrigin});
  if (answer.status != 200) return finish_empty(request, 404, "Not Found", {kAllowPageOrigin});

  // The stream takes the descriptor that was opened below the scope folder.
  GInputStream* in = g_unix_input_stream_new(answer.file.release(), TRUE);
  // No file content is passed, so the type is guessed from the name alone.
  CharPtr type(g_content_type_guess(answer.path.c_str(), nullptr, 0, nullptr));
  CharPtr mime(type ? g_content_type_get_mime_type(type.get()) : nullptr);
  finish(request, 200, "OK", in, static_cast<gint64>(answer.size), mime ? mime.get() : "application/octet-stream",
         {kAllowPageOrigin, kPolicy, kNoSniff});
  // The response still holds the stream. The descriptor is closed with the last reference, because
  // the stream was created with TRUE for closing it.
  g_object_unref(in);
}

}  // namespace

void register_schemes(WebKitWebContext* context, const SchemeData& data) {
  // The cast only satisfies the gpointer parameter, as the handlers cast back to const. No destroy
  // callback is registered, so WebKit never frees the data.
  auto* user_data = const_cast<SchemeData*>(&data);
  webkit_web_context_register_uri_scheme(context, "tovrin", on_page_request, user_data, nullptr);
  webkit_web_context_register_uri_scheme(context, "asset", on_asset_request, user_data, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {"tovrin", "asset"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

}  // namespace tovrin::shell
