#include "commands/window_cmd.hpp"

#include <glib.h>

namespace tovrin {
namespace {

// A plain action answers null.
template <void (ShellPort::*Action)()>
CmdResult window_action(App& app, const Args&) {
  (app.shell.*Action)();
  return Json(nullptr);
}

// The page's first screen is there: window `main` is mapped (start-up kept it unmapped).
CmdResult window_show(App& app, const Args&) {
  if (auto shown = app.shell.show_main_window(); !shown) return std::unexpected(AppError::not_found(shown.error()));
  return Json(nullptr);
}

CmdResult window_is_maximized(App& app, const Args&) { return Json(app.shell.window_is_maximized()); }

// Anything but `true` turns the guard off.
CmdResult window_set_close_guard(App& app, const Args& args) {
  Json on = args.opt_any("on");
  app.shell.set_close_guard(on.is_boolean() && on.get<bool>());
  return Json(nullptr);
}

// Base64 PNG, or null when the clipboard holds no picture.
CmdResult clipboard_image(App& app, const Args&) {
  auto png = app.shell.clipboard_png();
  if (!png) return Json(nullptr);
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(png->data()), png->size());
  Json out = std::string(text);
  g_free(text);
  return out;
}

// Copy as formatted text: true when the clipboard took the HTML and its text.
CmdResult clipboard_write_text(App& app, const Args& args) {
  return Json(app.shell.set_clipboard_text(args.string("html"), args.string("text")));
}

CmdResult app_version(App&, const Args&) { return Json(TOVRIN_VERSION); }

}  // namespace

std::vector<CommandEntry> window_commands() {
  return {
      {"app_version", OnMain{app_version}},
      {"window_show", OnMain{window_show}},
      {"window_is_maximized", OnMain{window_is_maximized}},
      {"window_minimize", OnMain{window_action<&ShellPort::minimize_window>}},
      {"window_toggle_maximize", OnMain{window_action<&ShellPort::toggle_maximize_window>}},
      {"window_close", OnMain{window_action<&ShellPort::close_window>}},
      {"window_start_dragging", OnMain{window_action<&ShellPort::start_window_drag>}},
      {"window_set_close_guard", OnMain{window_set_close_guard}},
      {"window_destroy", OnMain{window_action<&ShellPort::destroy_window>}},
      // Waits for the main loop to read the clipboard, so it cannot run there.
      {"clipboard_image", OnTask{clipboard_image}},
      {"clipboard_write_text", OnMain{clipboard_write_text}},
  };
}

}  // namespace tovrin
