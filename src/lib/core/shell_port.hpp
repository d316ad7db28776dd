#pragma once
// What the host needs from the window shell. Everything here may be called from any thread;
// implementations hop to their own main loop before touching the window.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/json/json.hpp"

namespace tovrin {

// Answers one command call. Exactly one of resolve/reject is called, once.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(Json value) = 0;
  // `error` is what the page receives: the command error object, a bare string or the shell's text.
  virtual void reject(Json error) = 0;
  // A message on a streaming channel that the call's arguments named.
  virtual void channel_message(std::uint64_t channel_id, Json message) = 0;
};

// A top-level window showing a web address: the page of a stranger, with no road to the host.
struct WebWindowRequest {
  std::string label;
  std::string url;
  std::string title;
  int width = 0;  // inner size in logical pixels
  int height = 0;
};

// A colour of one byte per channel.
struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

class ShellPort {
 public:
  virtual ~ShellPort() = default;
  // Sends an event with a JSON payload to the page.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  // Runs f on the shell's main thread.
  virtual void run_on_main(std::function<void()> f) = 0;
  // Runs f on the shell's main thread once `delay` has passed.
  virtual void run_on_main_after(std::chrono::milliseconds delay, std::function<void()> f) = 0;
  // Widens the local-file endpoint's scope by a folder and everything below it.
  virtual void allow_asset_scope(const std::string& canonical_dir) = 0;
  // Window `main`: show, unminimise and focus it. False when there is no such window.
  virtual bool present_main_window() = 0;

  // Opens a web window; waits until the shell has made it or refused (its own error text).
  virtual std::expected<void, std::string> open_web_window(const WebWindowRequest& request) = 0;

  // Start-up: whether window `main` exists, its background and its web view's, and mapping it
  // (once mapped, showing it again does nothing). The error texts are the shell's own.
  virtual bool has_main_window() = 0;
  virtual std::expected<void, std::string> set_window_background(Rgba colour) = 0;
  virtual std::expected<void, std::string> set_webview_background(Rgba colour, bool dark) = 0;
  virtual std::expected<void, std::string> show_main_window() = 0;

  // Window `main` as its title bar drives it. Called on the main thread.
  virtual bool window_is_maximized() = 0;
  virtual void minimize_window() = 0;
  virtual void toggle_maximize_window() = 0;
  virtual void close_window() = 0;  // asks the page first: it may keep the window open
  // Closes without asking, after what is queued for the main loop (the call's answer) has run.
  virtual void destroy_window() = 0;
  virtual void start_window_drag() = 0;
  virtual void set_close_guard(bool on) = 0;
  // The picture on the system clipboard as PNG bytes; none when there is none. Waits for the
  // main loop: never called from it.
  virtual std::optional<std::string> clipboard_png() = 0;
  // Puts HTML and its plain text on the system clipboard: the HTML as text/html, and the same
  // UTF-8 text on every text target it offers. False when the clipboard refused. Called on the
  // main thread.
  virtual bool set_clipboard_text(const std::string& html, const std::string& text) = 0;
};

}  // namespace tovrin
