#pragma once
// A shell without a window: the main thread is whoever calls pump(), events and channel
// messages go to a sink. Used by the tovrin-ipc driver and the host tests.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "lib/core/shell_port.hpp"
#include "lib/paths/asset_scope.hpp"

namespace tovrin {

class HeadlessShell : public ShellPort {
 public:
  using EventSink = std::function<void(std::string_view event, const Json& payload)>;

  explicit HeadlessShell(EventSink sink = nullptr) : sink_(std::move(sink)) {}

  void emit(std::string_view event, const Json& payload) override;
  void run_on_main(std::function<void()> f) override;
  // Keeps no clock: work after a delay is queued at once, like any other.
  void run_on_main_after(std::chrono::milliseconds, std::function<void()> f) override { run_on_main(std::move(f)); }
  void allow_asset_scope(const std::string& canonical_dir) override;
  bool present_main_window() override { return false; }
  bool has_main_window() override { return false; }
  std::expected<void, std::string> set_window_background(Rgba) override { return std::unexpected("no window"); }
  std::expected<void, std::string> set_webview_background(Rgba, bool) override { return std::unexpected("no window"); }
  std::expected<void, std::string> show_main_window() override { return std::unexpected("no window"); }
  std::expected<void, std::string> open_web_window(const WebWindowRequest&) override {
    return std::unexpected("no window shell");
  }
  // No window: nothing to drive, never maximised, no clipboard.
  bool window_is_maximized() override { return false; }
  void minimize_window() override {}
  void toggle_maximize_window() override {}
  void close_window() override {}
  void destroy_window() override {}
  void start_window_drag() override {}
  void set_close_guard(bool) override {}
  std::optional<std::string> clipboard_png() override { return std::nullopt; }
  bool set_clipboard_text(const std::string&, const std::string&) override { return false; }

  // Runs queued main-thread work until `done` is true; blocks while the queue is empty.
  void pump_until(const std::function<bool()>& done);
  // Wakes pump_until so that it tests its condition again.
  void wake();

  // The folders of the local-file endpoint's scope, as the window keeps it.
  std::vector<std::string> asset_scope() const;

 private:
  EventSink sink_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  AssetScope asset_scope_;
};

}  // namespace tovrin
