#pragma once
// The window `main`: a frameless GTK window holding the web view of the page, the window
// operations the page calls, and the notifications it gets (resize, focus, close request,
// file drags). Main thread only.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json/json.hpp"
#include "lib/core/shell_port.hpp"
#include "shell/app_config.hpp"

namespace tovrin::shell {

class MainWindow {
 public:
  struct Hooks {
    // Files or folders dropped on the window, before the page hears of the drop.
    std::function<void(const std::vector<std::string>&)> on_drop;
  };

  MainWindow(GtkApplication* app, WebKitWebContext* context, WebKitUserContentManager* content, const WindowConfig& config,
             bool automation, Hooks hooks);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // False once the window has been destroyed.
  bool alive() const { return window_ != nullptr; }
  WebKitWebView* view() const { return view_; }
  // True while the top document is on the page origin.
  bool shows_page_origin() const;

  // Calls window.__tvShell.emit(event, payload) in the page.
  void emit(std::string_view event, const Json& payload);
  void run_script(const std::string& script);

  void set_background(Rgba colour);
  void set_view_background(Rgba colour, bool dark);
  void show();
  // Show, unminimise and focus.
  void present();

  void minimize();
  void toggle_maximize();
  bool is_maximized() const;
  void close();    // asks first: the page may keep the window open
  void destroy();  // closes without asking
  void start_dragging();
  void set_close_guard(bool on) { close_guard_ = on; }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static void on_active_changed(GObject*, GParamSpec*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion*, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer self);
  std::optional<GdkWindowEdge> edge_at(double x, double y) const;
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void on_view_close(WebKitWebView*, gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self);
  static void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self);

  void cancel_pending_leave();

  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string page_;
  Hooks hooks_;
  bool close_guard_ = false;
  bool committed_on_page_ = false;  // the committed top document is the page
  bool edge_cursor_ = false;        // the pointer shows a resize cursor set by the shell
  int last_width_ = 0, last_height_ = 0;
  // The last mouse press on the page, for dragging the window from the page's title bar.
  guint press_button_ = 0;
  gint press_x_root_ = 0, press_y_root_ = 0;
  guint32 press_time_ = 0;
  // File drag in progress.
  std::vector<std::string> drag_paths_;
  bool drag_entered_ = false;
  int drag_x_ = 0, drag_y_ = 0;
  guint pending_leave_ = 0;
};

}  // namespace tovrin::shell
