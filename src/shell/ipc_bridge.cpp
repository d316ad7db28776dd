#include "shell/ipc_bridge.hpp"

#include <fmt/format.h>
#include <sys/random.h>

#include <atomic>

#include "lib/json_text.hpp"
#include "shell/main_window.hpp"

namespace tovrin::shell {
namespace {

constexpr const char* kHandlerName = "tovrin";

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

// Answers one message. Answers, events and channel messages may come from any thread;
// each hops to the main loop, in the order they were produced.
class PageResponder : public Responder {
 public:
  PageResponder(ShellPort& shell, MainWindow* window, WebKitScriptMessageReply* reply, JSCContext* context)
      : shell_(shell), window_(window), reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}

  ~PageResponder() override {
    if (!answered_.exchange(true)) send(R"({"ok":false,"error":"the command ended without an answer"})");
  }

  void resolve(Json value) override { finish(true, value); }
  void reject(Json error) override { finish(false, error); }

  void channel_message(std::uint64_t channel_id, Json message) override {
    std::string script = fmt::format("window.__tvShell?.channel({},{})", channel_id, json_text(message));
    MainWindow* window = window_;
    shell_.run_on_main([window, script = std::move(script)] { window->run_script(script); });
  }

 private:
  void finish(bool ok, const Json& v) {
    if (answered_.exchange(true)) return;
    std::string text = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
    append_json_text(text, v);
    text += '}';
    send(std::move(text));
  }

  void send(std::string text) {
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    shell_.run_on_main([reply, context, text = std::move(text)] {
      // Read with its length: no scan for the end of a large text.
      GBytes* bytes = g_bytes_new_static(text.data(), text.size());
      JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
      g_bytes_unref(bytes);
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
};

}  // namespace

IpcBridge::IpcBridge(App& app, const CommandTable& table, ShellPort& shell, ShellOps shell_ops)
    : app_(app), table_(table), shell_(shell), shell_ops_(std::move(shell_ops)), token_(random_token()) {}

void IpcBridge::install(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
  g_signal_connect(content, fmt::format("script-message-with-reply-received::{}", kHandlerName).c_str(),
                   G_CALLBACK(on_message), this);
  std::string source = fmt::format(
      R"((() => {{
  if (location.protocol !== 'tovrin:' || location.host !== 'localhost' || window.top !== window) return;
  const handler = window.webkit.messageHandlers.{0};
  const post = handler.postMessage.bind(handler);
  Object.defineProperty(window, '__tvBridge', {{ value: Object.freeze({{ post: (text) => post('{1}' + text) }}) }});
}})();)",
      kHandlerName, token_);
  const char* const allow[] = {"tovrin://localhost/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

gboolean IpcBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer self) {
  auto* bridge = static_cast<IpcBridge*>(self);
  const std::string& token = bridge->token_;
  // The text with its length (a large one is not scanned again for its end).
  GBytes* bytes = jsc_value_is_string(message) ? jsc_value_to_string_as_bytes(message) : nullptr;
  gsize length = 0;
  const char* text = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &length)) : nullptr;
  bool trusted = text && length >= token.size() && same_bytes(text, token.data(), token.size()) && bridge->window_ &&
                 bridge->window_->shows_page_origin();
  if (!trusted) {
    if (bytes) g_bytes_unref(bytes);
    webkit_script_message_reply_return_error_message(reply, "not allowed");
    return TRUE;
  }
  auto responder =
      std::make_shared<PageResponder>(bridge->shell_, bridge->window_, reply, jsc_value_get_context(message));
  // Reading the request (a large one takes milliseconds) happens off the main loop, one request
  // at a time in arrival order; the request then goes back to the main loop to be dispatched.
  std::shared_ptr<GBytes> owned(bytes, g_bytes_unref);
  bridge->decoder_.submit([bridge, owned, request = std::string_view(text + token.size(), length - token.size()),
                           responder](bool cancelled) {
    if (cancelled) return;  // shutting down: the responder answers as it goes away
    Json parsed = parse_json_text(request);
    bridge->shell_.run_on_main(
        [bridge, parsed = std::move(parsed), responder]() mutable { bridge->route(std::move(parsed), responder); });
  });
  return TRUE;
}

void IpcBridge::route(Json request, const std::shared_ptr<Responder>& responder) {
  if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
    responder->reject(Json("bad request"));
    return;
  }
  std::string kind = request.contains("kind") && request["kind"].is_string() ? request["kind"].get<std::string>() : "";
  std::string cmd = request["cmd"].get<std::string>();
  Json args = request.contains("args") && request["args"].is_object() ? std::move(request["args"]) : Json::object();
  if (kind == "shell") {
    shell_ops_(cmd, args, responder);
  } else if (kind == "command") {
    invoke_dispatch(app_, table_, Call{cmd, std::move(args), responder});
  } else {
    responder->reject(Json("bad request"));
  }
}

}  // namespace tovrin::shell
