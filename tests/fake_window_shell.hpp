#pragma once
// A headless shell with a pretend window `main` that records what start-up and second
// launches do with it, and can be told to fail.
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "headless_shell.hpp"

namespace tovrin::test {

class FakeWindowShell : public HeadlessShell {
 public:
  FakeWindowShell()
      : HeadlessShell([this](std::string_view event, const Json& payload) {
          events.emplace_back(std::string(event), payload);
        }) {}

  bool has_window = true;
  bool fail_window_colour = false;
  bool fail_view_colour = false;
  bool fail_show = false;
  std::string refuse_web_window;  // the shell's text when it refuses a web window

  std::vector<WebWindowRequest> web_windows;
  bool maximized = false;
  std::optional<std::string> clipboard;  // the clipboard's picture as PNG bytes
  bool refuse_clipboard = false;         // set_clipboard_text fails

  // "window-colour #rrggbb", "view-colour ...", "show", "present", "after <ms>" (work queued
  // for later), and the title bar's "minimize", "toggle-maximize", "close", "destroy", "drag",
  // "close-guard on|off"
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, Json>> events;
  // The work queued for later, in order; end_delays() runs it.
  std::vector<std::function<void()>> delayed;

  void run_on_main_after(std::chrono::milliseconds delay, std::function<void()> f) override {
    calls.push_back("after " + std::to_string(delay.count()));
    delayed.push_back(std::move(f));
  }
  // Lets every delay queued so far pass.
  void end_delays() {
    for (auto& f : std::exchange(delayed, {})) f();
  }

  bool present_main_window() override {
    calls.push_back("present");
    return has_window;
  }
  bool has_main_window() override { return has_window; }
  std::expected<void, std::string> set_window_background(Rgba c) override {
    calls.push_back("window-colour " + hex(c));
    if (fail_window_colour) return std::unexpected("window colour refused");
    return {};
  }
  std::expected<void, std::string> set_webview_background(Rgba c, bool dark) override {
    calls.push_back("view-colour " + hex(c) + (dark ? " dark" : " light"));
    if (fail_view_colour) return std::unexpected("view colour refused");
    return {};
  }
  std::expected<void, std::string> show_main_window() override {
    calls.push_back("show");
    if (fail_show) return std::unexpected("cannot show");
    return {};
  }
  std::expected<void, std::string> open_web_window(const WebWindowRequest& request) override {
    if (!refuse_web_window.empty()) return std::unexpected(refuse_web_window);
    web_windows.push_back(request);
    return {};
  }
  bool window_is_maximized() override { return maximized; }
  void minimize_window() override { calls.push_back("minimize"); }
  void toggle_maximize_window() override { calls.push_back("toggle-maximize"); }
  void close_window() override { calls.push_back("close"); }
  void destroy_window() override { calls.push_back("destroy"); }
  void start_window_drag() override { calls.push_back("drag"); }
  void set_close_guard(bool on) override { calls.push_back(on ? "close-guard on" : "close-guard off"); }
  std::optional<std::string> clipboard_png() override { return clipboard; }
  bool set_clipboard_text(const std::string& html, const std::string& text) override {
    calls.push_back("clipboard " + html + " | " + text);
    return !refuse_clipboard;
  }

 private:
  static std::string hex(Rgba c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
    return buf;
  }
};

}  // namespace tovrin::test
