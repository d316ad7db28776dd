#pragma once
// The WebKitGTK shell: the web context with its schemes, window `main`, the IPC bridge and
// the host's view of them (ShellPort).
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "lib/core/command_entry.hpp"
#include "lib/core/shell_port.hpp"
#include "shell/app_config.hpp"
#include "shell/ipc_bridge.hpp"
#include "shell/main_window.hpp"
#include "shell/schemes.hpp"
#include "shell/web_windows.hpp"

namespace tovrin::shell {

class GtkShell : public ShellPort {
 public:
  // `automation`: an ephemeral context that WebDriver may drive.
  GtkShell(AppConfig config, bool automation);
  ~GtkShell() override;

  // Must be called before start().
  void attach(App& app, const CommandTable& table);
  // Creates the web context and window `main` (hidden) with its page. Main thread.
  void start(GtkApplication* application);

  void emit(std::string_view event, const Json& payload) override;
  void run_on_main(std::function<void()> f) override;
  void run_on_main_after(std::chrono::milliseconds delay, std::function<void()> f) override;
  void allow_asset_scope(const std::string& canonical_dir) override;
  bool present_main_window() override;
  bool has_main_window() override;
  std::expected<void, std::string> set_window_background(Rgba colour) override;
  std::expected<void, std::string> set_webview_background(Rgba colour, bool dark) override;
  std::expected<void, std::string> show_main_window() override;
  std::expected<void, std::string> open_web_window(const WebWindowRequest& request) override;
  bool window_is_maximized() override;
  void minimize_window() override;
  void toggle_maximize_window() override;
  void close_window() override;
  void destroy_window() override;
  void start_window_drag() override;
  void set_close_guard(bool on) override;
  std::optional<std::string> clipboard_png() override;
  bool set_clipboard_text(const std::string& html, const std::string& text) override;

 private:
  // Runs f now on the main thread, or queues it there from another thread.
  void on_main(std::function<void()> f);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);

  AppConfig config_;
  bool automation_;
  SchemeData schemes_;
  App* app_ = nullptr;
  std::unique_ptr<IpcBridge> bridge_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::unique_ptr<MainWindow> window_;
  GtkApplication* application_ = nullptr;
  WebWindows web_windows_;
};

}  // namespace tovrin::shell
