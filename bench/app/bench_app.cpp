// The application with one more command, bench_echo, which answers its `text` argument, and a
// bare echo on the same channel: the script message handler `benchEcho` returns the message
// it was given, with no JSON, token or dispatch. bench/app/run.sh drives it over WebDriver to
// time round trips through the real bridge against that echo.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "commands/command_table.hpp"
#include "shell/run.hpp"

using namespace tovrin;

namespace {

gboolean echo(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_return_value(reply, message);
  return TRUE;
}

WebKitWebView* find_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  WebKitWebView* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) found = find_view(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// Registers the echo on the main window's content manager as soon as the window exists.
gboolean install_echo(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  WebKitWebView* view = nullptr;
  for (GList* w = windows; w && !view; w = w->next) view = find_view(GTK_WIDGET(w->data));
  g_list_free(windows);
  if (!view) return G_SOURCE_CONTINUE;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "benchEcho", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::benchEcho", G_CALLBACK(echo), nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<CommandEntry> entries = all_command_entries();
  entries.emplace_back("bench_echo", OnTask{[](App&, const Args& a) -> CmdResult { return Json(a.string("text")); }});
  auto table = CommandTable::build(std::move(entries));
  if (!table) return 1;
  g_timeout_add(20, install_echo, nullptr);
  return shell::process_main(argc, argv, *table);
}
