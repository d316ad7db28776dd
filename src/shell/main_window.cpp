#include "shell/main_window.hpp"

#include <fmt/format.h>

#include <optional>

#include "lib/core/window_fit.hpp"
#include "lib/json/json_text.hpp"
#include "shell/context_menu.hpp"

namespace tovrin::shell {
namespace {


Json position(int x, int y) { return Json{{"x", x}, {"y", y}}; }

// The window has no decorations: a band this wide along its edges resizes it, as a frame would.
constexpr double kResizeBand = 6;
constexpr double kCornerBand = 14;

// The edge or corner under (x, y) in a window of the given size, if the point is in the band.
std::optional<GdkWindowEdge> resize_edge(double x, double y, double width, double height) {
  const bool left = x < kResizeBand, right = x >= width - kResizeBand;
  const bool top = y < kResizeBand, bottom = y >= height - kResizeBand;
  const bool near_left = x < kCornerBand, near_right = x >= width - kCornerBand;
  const bool near_top = y < kCornerBand, near_bottom = y >= height - kCornerBand;
  if ((top && near_left) || (left && near_top)) return GDK_WINDOW_EDGE_NORTH_WEST;
  if ((top && near_right) || (right && near_top)) return GDK_WINDOW_EDGE_NORTH_EAST;
  if ((bottom && near_left) || (left && near_bottom)) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if ((bottom && near_right) || (right && near_bottom)) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

const char* resize_cursor(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    case GDK_WINDOW_EDGE_EAST: return "e-resize";
  }
  return "default";
}

bool on_page_origin(const char* uri) { return uri && g_str_has_prefix(uri, "tovrin://localhost/"); }

// Frames may show the page origin, local files and documents made by the page itself.
bool navigation_allowed(const char* uri) {
  if (!uri) return false;
  for (const char* prefix : {"tovrin://localhost/", "asset://localhost/", "about:", "blob:tovrin://localhost/"})
    if (g_str_has_prefix(uri, prefix)) return true;
  return false;
}

}  // namespace

MainWindow::MainWindow(GtkApplication* app, WebKitWebContext* context, WebKitUserContentManager* content,
                       const WindowConfig& config, bool automation, Hooks hooks)
    : page_(config.page), hooks_(std::move(hooks)) {
  window_ = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window_, config.title);
  // The work area of the monitor the window opens on (the primary one, else the first).
  WindowSize area;
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) {
    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor, &work);
    area = {work.width, work.height};
  }
  WindowFit fit = fit_to_work_area({config.width, config.height}, {config.min_width, config.min_height}, area);
  gtk_window_set_default_size(window_, fit.size.width, fit.size.height);
  GdkGeometry geometry{};
  geometry.min_width = fit.min.width;
  geometry.min_height = fit.min.height;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_resizable(window_, TRUE);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The page is painted without composited layers: its scrollers and fixed bars put WebKit into
  // compositing at once, which costs the start time and ~130 MiB of the web process for no visible
  // gain in an editor (and is the mode the journeys run in).
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                       "settings", settings, "is-controlled-by-automation", automation, nullptr));
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(on_active_changed), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect_after(view_, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  filter_context_menus(view_);

  // Start-up maps the window only once the page's first screen is there; realized now, the
  // window and its view have their opening size while the page loads and lays out unseen.
  gtk_widget_realize(GTK_WIDGET(window_));
  webkit_web_view_load_uri(view_, page_.c_str());
}

bool MainWindow::shows_page_origin() const { return view_ && committed_on_page_; }

void MainWindow::run_script(const std::string& script) {
  if (!view_) return;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void MainWindow::emit(std::string_view event, const Json& payload) {
  run_script(fmt::format("window.__tvShell?.emit({},{})", json_text(Json(std::string(event))), json_text(payload)));
}

void MainWindow::set_background(Rgba colour) {
  if (!window_) return;
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = fmt::format("window {{ background-color: rgba({},{},{},{:.3f}); }}", colour.r, colour.g, colour.b,
                                 colour.a / 255.0);
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

void MainWindow::set_view_background(Rgba, bool dark) {
  if (!view_ || !window_) return;
  // Until the page paints, the view is clear and the window under it draws the frame: the toolbar
  // and status bar in the theme's colours (those of the page's own bars) on the window's ground.
  // The page's ground covers them once it paints.
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view_, &clear);
  const char* bar = dark ? "#19191c" : "#fafafa";
  const char* status = dark ? "#1b1b1e" : "#f5f5f5";
  const char* line = dark ? "rgba(110,110,114,0.28)" : "#e5e5e5";
  std::string rule = fmt::format(
      "window {{ background-image: linear-gradient(to bottom, {0} 39px, {2} 39px, {2} 40px, transparent 40px), "
      "linear-gradient(to top, {1} 23px, {2} 23px, {2} 24px, transparent 24px); }}",
      bar, status, line);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  // The page learns the saved theme only after its first frames: marking the root at document
  // start makes those frames draw in the theme's colours instead of the light base.
  const char* mark = dark ? "document.documentElement.setAttribute('data-theme','dark')"
                          : "document.documentElement.setAttribute('data-theme','light')";
  WebKitUserScript* script = webkit_user_script_new(mark, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view_), script);
  webkit_user_script_unref(script);
}

void MainWindow::show() {
  if (window_) gtk_widget_show(GTK_WIDGET(window_));
}

void MainWindow::present() {
  if (!window_) return;
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_deiconify(window_);
  gtk_window_present(window_);
}

void MainWindow::minimize() {
  if (window_) gtk_window_iconify(window_);
}

void MainWindow::toggle_maximize() {
  if (!window_) return;
  if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
  else gtk_window_maximize(window_);
}

bool MainWindow::is_maximized() const { return window_ && gtk_window_is_maximized(window_); }

void MainWindow::close() {
  if (window_) gtk_window_close(window_);
}

void MainWindow::destroy() {
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void MainWindow::start_dragging() {
  if (!window_ || press_button_ == 0) return;
  gtk_window_begin_move_drag(window_, static_cast<gint>(press_button_), press_x_root_, press_y_root_, press_time_);
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (!w->close_guard_ || !w->shows_page_origin()) return FALSE;
  // The page decides: it destroys the window, or keeps it open to ask about unsaved work.
  w->emit("tv:window-close-requested", nullptr);
  return TRUE;
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  w->cancel_pending_leave();
  w->window_ = nullptr;
  w->view_ = nullptr;
}

gboolean MainWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (event->width != w->last_width_ || event->height != w->last_height_) {
    w->last_width_ = event->width;
    w->last_height_ = event->height;
    w->emit("tv:window-resized", Json{{"width", event->width}, {"height", event->height}});
  }
  return FALSE;
}

void MainWindow::on_active_changed(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (w->window_) w->emit("tv:window-focus", static_cast<bool>(gtk_window_is_active(w->window_)));
}

std::optional<GdkWindowEdge> MainWindow::edge_at(double x, double y) const {
  if (!view_ || !window_ || gtk_window_is_maximized(window_)) return std::nullopt;
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
      gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN))
    return std::nullopt;
  return resize_edge(x, y, gtk_widget_get_allocated_width(GTK_WIDGET(view_)),
                     gtk_widget_get_allocated_height(GTK_WIDGET(view_)));
}

// Over the resize band the pointer shows the resize cursor of its edge; back over the page, the
// page's own cursor returns with its next change.
gboolean MainWindow::on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk) return FALSE;
  auto edge = (event->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) ? std::nullopt
                                                                                        : w->edge_at(event->x, event->y);
  if (edge) {
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdk), resize_cursor(*edge));
    gdk_window_set_cursor(gdk, cursor);
    if (cursor) g_object_unref(cursor);
    w->edge_cursor_ = true;
  } else if (w->edge_cursor_) {
    gdk_window_set_cursor(gdk, nullptr);
    w->edge_cursor_ = false;
  }
  return FALSE;
}

// Ctrl+Shift+U is the input method's Unicode entry in GTK, which would swallow the key and the
// selected text. The page's editors give it their own meaning (a bullet list), so the shell keeps
// it from the input method and hands the page the key press itself.
gboolean MainWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  constexpr auto mods = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK;
  if ((event->state & mods) != (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) return FALSE;
  if (event->keyval != GDK_KEY_U && event->keyval != GDK_KEY_u) return FALSE;
  static_cast<MainWindow*>(self)->run_script(
      "(document.activeElement || document.body).dispatchEvent(new KeyboardEvent('keydown', "
      "{key: 'U', code: 'KeyU', keyCode: 85, which: 85, ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true}))");
  return TRUE;
}

gboolean MainWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (event->type == GDK_BUTTON_PRESS && event->button == 1) {
    if (auto edge = w->edge_at(event->x, event->y)) {
      gtk_window_begin_resize_drag(w->window_, *edge, static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                                   static_cast<gint>(event->y_root), event->time);
      return TRUE;
    }
  }
  w->press_button_ = event->button;
  w->press_x_root_ = static_cast<gint>(event->x_root);
  w->press_y_root_ = static_cast<gint>(event->y_root);
  w->press_time_ = event->time;
  return FALSE;
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The top document is only ever the page: whatever way a navigation of the main frame was
    // started (an address assigned, a link, a frame's target=_top), an answer from any other
    // origin is refused before its document exists, and the page stays as it is.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
    if (on_page_origin(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (navigation_allowed(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void MainWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // A new document: its close handlers are not registered yet.
  w->close_guard_ = false;
  w->committed_on_page_ = on_page_origin(webkit_web_view_get_uri(view));
  // A document without an answer of its own (about:blank) got past the response check: the page
  // is gone already, so it is loaded again.
  if (!w->committed_on_page_) webkit_web_view_load_uri(view, w->page_.c_str());
}

GtkWidget* MainWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The page (window.close()) or a WebDriver session ending asks the view to close.
void MainWindow::on_view_close(WebKitWebView*, gpointer self) { static_cast<MainWindow*>(self)->destroy(); }

gboolean MainWindow::on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  w->cancel_pending_leave();
  w->drag_x_ = x;
  w->drag_y_ = y;
  if (w->drag_entered_) w->emit("tv:window-drag-drop", Json{{"type", "over"}, {"position", position(x, y)}});
  return FALSE;
}

// WebKit asks for the dragged data while the drag hovers; the page's own drop event carries
// no paths, so they are taken here.
void MainWindow::on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                              gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  std::vector<std::string> paths;
  for (gchar** u = uris; *u; ++u) {
    if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  if (paths.empty()) return;
  w->drag_paths_ = std::move(paths);
  if (!w->drag_entered_) {
    w->drag_entered_ = true;
    Json list = Json::array();
    for (const auto& p : w->drag_paths_) list.push_back(p);
    w->emit("tv:window-drag-drop",
            Json{{"type", "enter"}, {"paths", list}, {"position", position(w->drag_x_, w->drag_y_)}});
  }
}

// GTK sends "drag-leave" before "drag-drop" too; the leave is told to the page only when no
// drop follows in the same turn of the main loop.
void MainWindow::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (!w->drag_entered_ || w->pending_leave_) return;
  w->pending_leave_ = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* w = static_cast<MainWindow*>(self);
        w->pending_leave_ = 0;
        w->drag_entered_ = false;
        w->drag_paths_.clear();
        w->emit("tv:window-drag-drop", Json{{"type", "leave"}});
        return G_SOURCE_REMOVE;
      },
      w);
}

gboolean MainWindow::on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  w->cancel_pending_leave();
  if (w->drag_paths_.empty()) return FALSE;
  std::vector<std::string> paths = std::move(w->drag_paths_);
  w->drag_paths_.clear();
  w->drag_entered_ = false;
  if (w->hooks_.on_drop) w->hooks_.on_drop(paths);
  Json list = Json::array();
  for (const auto& p : paths) list.push_back(p);
  w->emit("tv:window-drag-drop", Json{{"type", "drop"}, {"paths", list}, {"position", position(x, y)}});
  return FALSE;
}

void MainWindow::cancel_pending_leave() {
  if (pending_leave_) g_source_remove(pending_leave_);
  pending_leave_ = 0;
}

}  // namespace tovrin::shell
