#include "shell/gtk_shell.hpp"

#include <future>
#include <memory>

#include "lib/startup/startup.hpp"
#include "shell/color_scheme.hpp"
#include "shell/web_context.hpp"

namespace tovrin::shell {
namespace {

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// A main-loop source that runs a queued std::function once and frees it.
gboolean run_job(gpointer job) {
  (*static_cast<std::function<void()>*>(job))();
  return G_SOURCE_REMOVE;
}
void free_job(gpointer job) { delete static_cast<std::function<void()>*>(job); }

}  // namespace

void GtkShell::on_main(std::function<void()> f) {
  if (on_main_thread()) f();
  else run_on_main(std::move(f));
}

GtkShell::GtkShell(AppConfig config, bool automation) : config_(std::move(config)), automation_(automation) {
  schemes_.csp = config_.content_security_policy;
  if (!config_.config_dir.empty()) open_start_scope(schemes_.scope, config_.config_dir);
}

GtkShell::~GtkShell() {
  window_.reset();
  if (content_) g_object_unref(content_);
  if (context_) g_object_unref(context_);
}

void GtkShell::attach(App& app, const CommandTable& table) {
  app_ = &app;
  bridge_ = std::make_unique<IpcBridge>(app, table, *this);
}

void GtkShell::start(GtkApplication* application) {
  application_ = application;
  follow_portal_color_scheme();
  context_ = new_web_context(automation_);
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  webkit_web_context_set_sandbox_enabled(context_, TRUE);
  // A memory cache: without one, every script the page preloads is asked for again when it is
  // imported, and a picture again at each drawing of the document.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  register_schemes(context_, schemes_);

  content_ = webkit_user_content_manager_new();
  bridge_->install(content_);
  AppState& state = app_->state;
  window_ = std::make_unique<MainWindow>(
      application, context_, content_, config_.main_window, automation_,
      MainWindow::Hooks{.on_drop = [&state](const std::vector<std::string>& paths) { on_file_drop(state, paths); }});
  bridge_->attach(window_.get());
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kAutomationName);
  webkit_application_info_set_version(info, TOVRIN_VERSION_MAJOR, TOVRIN_VERSION_MINOR, TOVRIN_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                     auto* shell = static_cast<GtkShell*>(self);
                     return shell->window_ && shell->window_->alive() ? shell->window_->view() : nullptr;
                   }),
                   self);
}

void GtkShell::emit(std::string_view event, const Json& payload) {
  std::string name(event);
  run_on_main([this, name = std::move(name), payload] {
    if (window_) window_->emit(name, payload);
  });
}

void GtkShell::run_on_main(std::function<void()> f) {
  // Always queued, never run in place: answers and messages keep the order they were sent in.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(f)), free_job);
}

void GtkShell::run_on_main_after(std::chrono::milliseconds delay, std::function<void()> f) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_job,
                     new std::function<void()>(std::move(f)), free_job);
}

void GtkShell::allow_asset_scope(const std::string& canonical_dir) { schemes_.scope.add(canonical_dir); }

bool GtkShell::present_main_window() {
  if (!has_main_window()) return false;
  on_main([this] { window_->present(); });
  return true;
}

bool GtkShell::has_main_window() { return window_ && window_->alive(); }

std::expected<void, std::string> GtkShell::set_window_background(Rgba colour) {
  if (!has_main_window()) return std::unexpected("window main not found");
  on_main([this, colour] { window_->set_background(colour); });
  return {};
}

std::expected<void, std::string> GtkShell::set_webview_background(Rgba colour, bool dark) {
  if (!has_main_window()) return std::unexpected("window main not found");
  on_main([this, colour, dark] { window_->set_view_background(colour, dark); });
  return {};
}

std::expected<void, std::string> GtkShell::show_main_window() {
  if (!has_main_window()) return std::unexpected("window main not found");
  on_main([this] { window_->show(); });
  return {};
}

std::expected<void, std::string> GtkShell::open_web_window(const WebWindowRequest& request) {
  if (on_main_thread()) return web_windows_.open(application_, request);
  // A promise that dies unkept (the main loop ended first) makes the waiting call fail.
  auto done = std::make_shared<std::promise<std::expected<void, std::string>>>();
  auto answer = done->get_future();
  run_on_main([this, request, done = std::move(done)] { done->set_value(web_windows_.open(application_, request)); });
  return answer.get();
}

bool GtkShell::window_is_maximized() { return has_main_window() && window_->is_maximized(); }

void GtkShell::minimize_window() {
  if (has_main_window()) window_->minimize();
}

void GtkShell::toggle_maximize_window() {
  if (has_main_window()) window_->toggle_maximize();
}

void GtkShell::close_window() {
  if (has_main_window()) window_->close();
}

// Queued, so that the answer already on its way goes out before the web view goes with the window.
void GtkShell::destroy_window() {
  run_on_main([this] { window_->destroy(); });
}

void GtkShell::start_window_drag() {
  if (has_main_window()) window_->start_dragging();
}

void GtkShell::set_close_guard(bool on) {
  if (window_) window_->set_close_guard(on);
}

// WebKitGTK hands the page no data for a picture another program put on the clipboard; GTK's
// clipboard converts any image target it offers.
std::optional<std::string> GtkShell::clipboard_png() {
  // A promise that dies unkept (the main loop ended first) makes the waiting call fail.
  using Answer = std::promise<std::optional<std::string>>;
  auto done = std::make_shared<Answer>();
  auto answer = done->get_future();
  run_on_main([done] {
    gtk_clipboard_request_image(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
          std::unique_ptr<std::shared_ptr<Answer>> held(static_cast<std::shared_ptr<Answer>*>(data));
          gchar* png = nullptr;
          gsize size = 0;
          if (!pixbuf || !gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr)) {
            (*held)->set_value(std::nullopt);
            return;
          }
          (*held)->set_value(std::string(png, size));
          g_free(png);
        },
        new std::shared_ptr<Answer>(done));
  });
  return answer.get();
}

namespace {

// What the clipboard serves until another owner takes it; GTK frees it then.
struct ClipboardTexts {
  std::string html;
  std::string text;
};

enum ClipboardTarget : guint { kHtmlTarget, kTextTarget };

void serve_clipboard(GtkClipboard*, GtkSelectionData* data, guint info, gpointer owner) {
  const auto* texts = static_cast<const ClipboardTexts*>(owner);
  const std::string& bytes = info == kHtmlTarget ? texts->html : texts->text;
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>(bytes.data()),
                         static_cast<gint>(bytes.size()));
}

void release_clipboard(GtkClipboard*, gpointer owner) { delete static_cast<ClipboardTexts*>(owner); }

}  // namespace

// The text goes out as it is, UTF-8 with line feeds, on each text target: GTK's own text
// targets would write bare text/plain as ASCII with backslash-u escapes and text/plain;charset=utf-8
// with CR LF. Targets that name another charset (STRING, COMPOUND_TEXT) are not offered.
bool GtkShell::set_clipboard_text(const std::string& html, const std::string& text) {
  static const GtkTargetEntry targets[] = {
      {const_cast<gchar*>("text/html"), 0, kHtmlTarget},
      {const_cast<gchar*>("UTF8_STRING"), 0, kTextTarget},
      {const_cast<gchar*>("text/plain;charset=utf-8"), 0, kTextTarget},
      {const_cast<gchar*>("text/plain"), 0, kTextTarget},
  };
  auto* texts = new ClipboardTexts{html, text};
  if (!gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), targets, G_N_ELEMENTS(targets),
                                   serve_clipboard, release_clipboard, texts)) {
    delete texts;
    return false;
  }
  return true;
}

}  // namespace tovrin::shell
