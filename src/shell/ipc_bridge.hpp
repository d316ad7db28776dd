#pragma once
// The page's road to the host: a script message handler with reply in a script world of its
// own, reachable only from the top frame of the page origin (through a message port the page
// hands to that world). Every message is [token, request text], the request one
// JSON text {"kind": "command", "cmd": name, "args": {...}} (commands and window operations alike
// name entries of the one command table); every answer one JSON text
// {"ok": true, "value": ...} or {"ok": false, "error": ...}, the error exactly as the
// dispatcher gave it (command error object or plain text).
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "lib/core/command_entry.hpp"
#include "lib/core/shell_port.hpp"
#include "lib/threads/worker_pool.hpp"

namespace tovrin::shell {

class MainWindow;

class IpcBridge {
 public:
  IpcBridge(App& app, const CommandTable& table, ShellPort& shell);

  // Registers the handler, the scripts that give the top frame its entry point, and the preview
  // frames' script.
  void install(WebKitUserContentManager* content);
  void attach(MainWindow* window) { window_ = window; }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  // On the main loop: hands the request to the dispatcher.
  void route(Json request, const std::shared_ptr<Responder>& responder);

  App& app_;
  const CommandTable& table_;
  ShellPort& shell_;
  MainWindow* window_ = nullptr;
  // Known only to the bridge's script world in the top frame of the page origin.
  std::string token_;
  // Signs the preview frames' messages to the page: known to the frames' script world and to the
  // page, never to a previewed document.
  std::string frame_key_;
  WorkerPool decoder_{1};  // declared last: it stops, and drops what is queued, first
};

}  // namespace tovrin::shell
