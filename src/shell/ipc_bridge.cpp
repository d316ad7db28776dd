#include "shell/ipc_bridge.hpp"

#include <fmt/format.h>
#include <sys/random.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "lib/core/dispatch.hpp"
#include "lib/json/bridge_message.hpp"
#include "lib/json/json_text.hpp"
#include "shell/main_window.hpp"
#include "shell/preview_frames.hpp"

namespace tovrin::shell {
namespace {

constexpr const char* kHandlerName = "tovrin";
constexpr const char* kBridgeWorld = "tovrin-bridge";

std::string random_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string hex;
  for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

bool same_bytes(const char* a, const char* b, std::size_t n) {
  unsigned char diff = 0;
  for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The UTF-8 text of one string value, with its length; null for anything but a string.
GBytes* string_bytes(JSCValue* value) { return jsc_value_is_string(value) ? jsc_value_to_string_as_bytes(value) : nullptr; }

// The most strings a request may send beside its text.
constexpr int kMaxDetached = 64;

// A request as it came: its text and the strings sent beside it.
struct Message {
  std::shared_ptr<GBytes> text;
  std::vector<std::shared_ptr<GBytes>> strings;
};

std::shared_ptr<GBytes> shared_bytes(GBytes* bytes) { return std::shared_ptr<GBytes>(bytes, g_bytes_unref); }

// A message [token, text, string...] that carries the bridge's token; nothing otherwise.
std::optional<Message> read_message(JSCValue* message, const std::string& token) {
  if (!jsc_value_is_array(message)) return std::nullopt;
  JSCValue* length_value = jsc_value_object_get_property(message, "length");
  int length = jsc_value_to_int32(length_value);
  g_object_unref(length_value);
  if (length < 2 || length > 2 + kMaxDetached) return std::nullopt;
  JSCValue* key = jsc_value_object_get_property_at_index(message, 0);
  GBytes* key_bytes = string_bytes(key);
  g_object_unref(key);
  gsize size = 0;
  const void* data = key_bytes ? g_bytes_get_data(key_bytes, &size) : nullptr;
  bool trusted = data && size == token.size() && same_bytes(static_cast<const char*>(data), token.data(), size);
  if (key_bytes) g_bytes_unref(key_bytes);
  if (!trusted) return std::nullopt;
  Message out;
  for (int i = 1; i < length; ++i) {
    JSCValue* element = jsc_value_object_get_property_at_index(message, static_cast<guint>(i));
    GBytes* bytes = string_bytes(element);
    g_object_unref(element);
    if (!bytes) return std::nullopt;
    if (i == 1) out.text = shared_bytes(bytes);
    else out.strings.push_back(shared_bytes(bytes));
  }
  return out;
}

std::string_view bytes_view(const std::shared_ptr<GBytes>& bytes) {
  gsize length = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &length));
  return {data, length};
}

// A JS string of UTF-8 text, read with its length: no scan for the end of a large text.
JSCValue* js_string(JSCContext* context, const std::string& text) {
  GBytes* bytes = g_bytes_new_static(text.data(), text.size());
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return value;
}

// Answers one message. Answers, events and channel messages may come from any thread;
// each hops to the main loop, in the order they were produced.
class PageResponder : public Responder {
 public:
  PageResponder(ShellPort& shell, MainWindow* window, WebKitScriptMessageReply* reply, JSCContext* context)
      : shell_(shell), window_(window), reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}

  ~PageResponder() override {
    if (!answered_.exchange(true)) send({R"({"ok":false,"error":"the command ended without an answer"})", {}});
  }

  void resolve(Json value) override { finish(true, std::move(value)); }
  void reject(Json error) override { finish(false, std::move(error)); }

  // Messages queued until the main loop takes them go to the page as one script: a search's
  // thousands of hits would otherwise be as many evaluations, and the page would not paint the
  // first ones until the last had run. The page delivers each call on its own, so a handler
  // that throws does not stop the rest.
  void channel_message(std::uint64_t channel_id, Json message) override {
    std::string call = fmt::format("window.__tvShell?.channel({},{});", channel_id, json_text(message));
    {
      std::lock_guard lock(batch_->mutex);
      bool queued = !batch_->script.empty();
      batch_->script += call;
      if (queued) return;
    }
    MainWindow* window = window_;
    shell_.run_on_main([window, batch = batch_] {
      std::string script;
      {
        std::lock_guard lock(batch->mutex);
        script.swap(batch->script);
      }
      window->run_script(script);
    });
  }

 private:
  void finish(bool ok, Json v) {
    if (answered_.exchange(true)) return;
    send(reply_parts(ok, std::move(v)));
  }

  // The reply is the envelope's text alone, or [text, string...] when strings go beside it.
  void send(ReplyParts parts) {
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    shell_.run_on_main([reply, context, parts = std::move(parts)] {
      JSCValue* value = nullptr;
      if (parts.strings.empty()) {
        value = js_string(context, parts.text);
      } else {
        GPtrArray* elements = g_ptr_array_new_with_free_func(g_object_unref);
        g_ptr_array_add(elements, js_string(context, parts.text));
        for (const std::string& s : parts.strings) g_ptr_array_add(elements, js_string(context, s));
        value = jsc_value_new_array_from_garray(context, elements);
        g_ptr_array_unref(elements);
      }
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  ShellPort& shell_;
  MainWindow* window_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
  struct ChannelBatch {
    std::mutex mutex;
    std::string script;
  };
  std::shared_ptr<ChannelBatch> batch_ = std::make_shared<ChannelBatch>();
};

}  // namespace

IpcBridge::IpcBridge(App& app, const CommandTable& table, ShellPort& shell)
    : app_(app), table_(table), shell_(shell), token_(random_token()), frame_key_(random_token()) {}

void IpcBridge::install(WebKitUserContentManager* content) {
  // The handler exists only in the bridge's own world, whose one script runs in the top frame of
  // the page origin: no frame can post to it, so a frame's flood never reaches the host.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, kBridgeWorld);
  g_signal_connect(content, fmt::format("script-message-with-reply-received::{}", kHandlerName).c_str(),
                   G_CALLBACK(on_message), this);
  const char* const allow[] = {"tovrin://localhost/*", nullptr};
  // A script for the top frame of the page origin, in `world` (null: the page's own).
  auto add = [&](const std::string& source, const char* world) {
    constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    constexpr auto time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
    WebKitUserScript* script = world ? webkit_user_script_new_for_world(source.c_str(), frames, time, world, allow, nullptr)
                                     : webkit_user_script_new(source.c_str(), frames, time, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  // The bridge's world takes the one port the page hands it and posts what comes through it to
  // the handler, with the token.
  add(fmt::format(
          R"((() => {{
  if (location.protocol !== 'tovrin:' || location.host !== 'localhost' || window.top !== window) return;
  const handler = window.webkit.messageHandlers.{0};
  let port = null;
  addEventListener('message', (e) => {{
    if (port || e.source !== window || e.ports.length !== 1) return;
    port = e.ports[0];
    port.onmessage = ({{ data: [id, text, strings] }}) => {{
      handler.postMessage(['{1}', text, ...strings]).then(
        (reply) => port.postMessage([id, true, reply]),
        (error) => port.postMessage([id, false, String(error && error.message || error)]));
    }};
  }});
}})();)",
          kHandlerName, token_),
      kBridgeWorld);
  // The page's entry point: requests go through a message port to the bridge's world.
  add(fmt::format(
          R"((() => {{
  if (location.protocol !== 'tovrin:' || location.host !== 'localhost' || window.top !== window) return;
  const {{ port1, port2 }} = new MessageChannel();
  const waiting = new Map();
  let last = 0;
  port1.onmessage = ({{ data: [id, ok, value] }}) => {{
    const call = waiting.get(id);
    waiting.delete(id);
    if (ok) call.resolve(value);
    else call.reject(new Error(value));
  }};
  window.postMessage('tv-bridge', '*', [port2]);
  const post = (text, strings = []) => new Promise((resolve, reject) => {{
    const id = ++last;
    waiting.set(id, {{ resolve, reject }});
    port1.postMessage([id, text, strings]);
  }});
  Object.defineProperty(window, '__tvBridge', {{ value: Object.freeze({{ post, frameKey: '{0}' }}) }});
}})();)",
          frame_key_),
      nullptr);
  install_preview_frame_script(content, frame_key_);
}

gboolean IpcBridge::on_message(WebKitUserContentManager*, JSCValue* message_value, WebKitScriptMessageReply* reply,
                               gpointer self) {
  auto* bridge = static_cast<IpcBridge*>(self);
  // [token, request text, string...]: the token goes apart, so that the page's text arrives as
  // it was made (joined to the token, a large text would be copied once more on the way).
  auto message = bridge->window_ && bridge->window_->shows_page_origin() ? read_message(message_value, bridge->token_)
                                                                         : std::nullopt;
  if (!message) {
    webkit_script_message_reply_return_error_message(reply, "not allowed");
    return TRUE;
  }
  auto responder =
      std::make_shared<PageResponder>(bridge->shell_, bridge->window_, reply, jsc_value_get_context(message_value));
  // Reading the request (a large one takes milliseconds) happens off the main loop, one request
  // at a time in arrival order; the request then goes back to the main loop to be dispatched.
  bridge->decoder_.submit([bridge, message = std::move(*message), responder](bool cancelled) {
    if (cancelled) return;  // shutting down: the responder answers as it goes away
    std::vector<std::string> strings;
    strings.reserve(message.strings.size());
    for (const auto& s : message.strings) strings.emplace_back(bytes_view(s));
    auto request = attach_strings(parse_json_text(bytes_view(message.text)), std::move(strings));
    if (!request) {
      responder->reject(Json(fmt::format("bad request: {}", request.error())));
      return;
    }
    bridge->shell_.run_on_main(
        [bridge, parsed = std::move(*request), responder]() mutable { bridge->route(std::move(parsed), responder); });
  });
  return TRUE;
}

void IpcBridge::route(Json request, const std::shared_ptr<Responder>& responder) {
  if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
    responder->reject(Json("bad request"));
    return;
  }
  std::string cmd = request["cmd"].get<std::string>();
  Json args = request.contains("args") && request["args"].is_object() ? std::move(request["args"]) : Json::object();
  invoke_dispatch(app_, table_, Call{cmd, std::move(args), responder});
}

}  // namespace tovrin::shell
