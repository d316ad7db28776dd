/*
 * Opens GTK windows that each show one web address in a restricted web view, all sharing one
 * ephemeral, sandboxed WebKit context. Opening refuses a label in use, creates the context on
 * first need, builds the window and loads the address. After that signals do the work: handlers
 * decide on navigations, deny permission requests, cancel downloads and give the label back when
 * the window is destroyed. Addresses that leave the view are passed to the default browser.
 */
#include "shell/web_windows.hpp"

#include <fmt/format.h>

#include "platform/opener.hpp"
#include "shell/web_context.hpp"

namespace tovrin::shell {
namespace {

// Null gives false, so callers may pass on an address they did not get.
bool is_web_address(const char* uri) {
  return uri && (g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "https://"));
}

// Web addresses, and the blank and script-made documents of a page's frames; never a local
// file or a scheme of the application.
bool navigation_allowed(const char* uri) {
  if (!uri) return false;
  return is_web_address(uri) || g_str_has_prefix(uri, "about:") || g_str_has_prefix(uri, "blob:http") ||
         g_str_has_prefix(uri, "data:");
}

// Any other scheme, and null, is dropped without a message.
void to_default_browser(const char* uri) {
  if (is_web_address(uri)) (void)platform::open_uri_with_default_handler(uri);
}

// State of the destroy handler. The label is a copy because the request is gone by then; the set
// is only pointed to, so the WebWindows object must outlive its windows.
struct Closing {
  std::set<std::string>* labels;
  std::string label;
};

}  // namespace

WebWindows::~WebWindows() {
  if (context_) g_object_unref(context_);
}

std::expected<void, std::string> WebWindows::open(GtkApplication* application, const WebWindowRequest& request) {
  // Both refusals come before anything is created, so a failed call leaves no window, context or
  // label behind.
  if (labels_.contains(request.label))
    return std::unexpected(fmt::format("a window with label `{}` already exists", request.label));
  if (!application) return std::unexpected("the application is not running");
  if (!context_) {
    // Made once and kept for later windows, so the download handler is connected a single time.
    context_ = new_web_context(true);
    // WebKit requires this before the context starts its first web process, hence before any view
    // exists.
    webkit_web_context_set_sandbox_enabled(context_, TRUE);
    g_signal_connect(context_, "download-started", G_CALLBACK(on_download), nullptr);
  }

  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(application));
  gtk_window_set_title(window, request.title.c_str());
  gtk_window_set_default_size(window, request.width, request.height);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // A fresh content manager: no script message handler, no injected script.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings,
                                            "user-content-manager", content, nullptr));
  // The view holds its own references to both objects.
  g_object_unref(settings);
  g_object_unref(content);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* r, gpointer) {
                     webkit_permission_request_deny(r);
                     // TRUE marks the request as handled and stops further handlers.
                     return TRUE;
                   }),
                   nullptr);
  // Raised when the page's script closes the window. Destroying the toplevel also runs the destroy
  // handler below, which frees the label.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer) {
                     gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(v)));
                   }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  labels_.insert(request.label);
  // The closure's notify deletes the Closing once the handler is disconnected, after the label has
  // been erased.
  g_signal_connect_data(
      window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* c = static_cast<Closing*>(data);
        c->labels->erase(c->label);
      }),
      new Closing{&labels_, request.label}, [](gpointer data, GClosure*) { delete static_cast<Closing*>(data); },
      GConnectFlags{});

  webkit_web_view_load_uri(view, request.url.c_str());
  gtk_widget_show_all(GTK_WIDGET(window));
  return {};
}

// TRUE means the decision was made here; FALSE leaves it to WebKit's default, which is to go
// ahead.
gboolean WebWindows::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
    // A download: the default browser fetches it.
    to_default_browser(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A window opened by script without a click or key press is dropped; only a user's action
    // reaches the browser.
    if (webkit_navigation_action_is_user_gesture(action)) to_default_browser(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (!navigation_allowed(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void WebWindows::on_download(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  // Cancelled first, so the browser's own fetch is the only one that goes on.
  webkit_download_cancel(download);
  to_default_browser(request ? webkit_uri_request_get_uri(request) : nullptr);
}

}  // namespace tovrin::shell
