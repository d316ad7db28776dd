/*
 * Hands the page the paths waiting to be opened and a default parent folder, the latter null when
 * neither candidate folder is known.
 */
#include "commands/app_cmd.hpp"

#include "lib/text/utf8.hpp"
#include "platform/folders.hpp"

namespace tovrin {

std::optional<std::string> choose_workspace_parent(const std::optional<std::string>& documents,
                                                   const std::optional<std::string>& home) {
  if (documents) return documents;
  return home;
}

static CmdResult take_pending_open_args(App& app, const Args&) {
  auto taken = app.state.pending_open.write([](PendingOpen& p) {
    // Setting the flag and emptying the list happen in one write, so a path is handed over once. A
    // second call gets an empty array unless paths were added since.
    p.ui_ready = true;
    return std::exchange(p.paths, {});
  });
  Json out = Json::array();
  for (const auto& path : taken.value_or(std::vector<std::string>{})) out.push_back(to_valid_utf8(path));
  return out;
}

static CmdResult default_workspace_parent(App&, const Args&) {
  auto folder = choose_workspace_parent(platform::documents_dir(), platform::home_dir());
  if (!folder) return Json(nullptr);
  return Json(to_valid_utf8(*folder));
}

std::vector<CommandEntry> app_commands() {
  return {
      {"take_pending_open_args", OnMain{take_pending_open_args}},
      {"default_workspace_parent", OnMain{default_workspace_parent}},
  };
}

}  // namespace tovrin
