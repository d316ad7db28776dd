/*
 * Routes the files of a second launch into the running instance. Their folders are authorised
 * before the paths are queued or sent, so the page does not learn of a path ahead of its grant.
 */
#include "lib/startup/second_launch.hpp"

#include "lib/paths/path_text.hpp"
#include "lib/startup/startup.hpp"
#include "lib/text/utf8.hpp"

namespace tovrin {

std::string resolve_against(const std::string& arg, const std::string& cwd) {
  // An option keeps its leading "-": joined as "/w/-v" it would no longer be recognised as one.
  if (arg.empty() || arg.front() == '/' || arg.front() == '-' || cwd.empty()) return arg;
  return join_path(cwd, arg);
}

void on_second_instance(App& app, const std::vector<std::string>& argv, const std::string& cwd) {
  app.shell.present_main_window();

  // Relative arguments name files in the second launch's folder, not in ours.
  std::vector<std::string> paths = collect_open_paths(argv, cwd);
  if (paths.empty()) return;
  allow_parents_of(app.state, paths);

  // Testing `ui_ready` and appending happen in one write, so the flag cannot change in between. A
  // write that fails counts as not queued and falls through to the event.
  std::optional<bool> queued = app.state.pending_open.write([&](PendingOpen& p) {
    if (p.ui_ready) return false;
    p.paths.insert(p.paths.end(), paths.begin(), paths.end());
    return true;
  });
  if (queued.value_or(false)) return;
  if (!app.shell.has_main_window()) return;
  Json payload = Json::array();
  for (const auto& p : paths) payload.push_back(to_valid_utf8(p));
  app.shell.emit("open-file-args", payload);
}

}  // namespace tovrin
