/*
 * Joins the entry lists of the command families and builds one table from them.
 * all_command_entries calls each family function and moves its entries into a single list, in
 * array order. command_table builds the table from that list on its first call and hands out the
 * same object from then on; a failed build ends the process there, not at a later lookup.
 */
#include "commands/command_table.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "commands/app_cmd.hpp"
#include "commands/browse_cmd.hpp"
#include "commands/diagram_cache_cmd.hpp"
#include "commands/export_cmd.hpp"
#include "commands/file_cmd.hpp"
#include "commands/image_cmd.hpp"
#include "commands/log_cmd.hpp"
#include "commands/preview_cmd.hpp"
#include "commands/search_cmd.hpp"
#include "commands/session_cmd.hpp"
#include "commands/settings_cmd.hpp"
#include "commands/sibling_cmd.hpp"
#include "commands/system_fonts.hpp"
#include "commands/system_open_cmd.hpp"
#include "commands/update_cmd.hpp"
#include "commands/web_link_cmd.hpp"
#include "commands/window_cmd.hpp"
#include "commands/workspace_cmd.hpp"

namespace tovrin {

std::vector<CommandEntry> all_command_entries() {
  // A new command family adds its function here.
  using Family = std::vector<CommandEntry> (*)();
  // The element type also settles overloads: export_commands has one that takes a BrowserSetup,
  // and Family picks the one without parameters.
  constexpr Family families[] = {
      app_commands,    file_commands,    settings_commands, session_commands, export_commands,
      preview_commands, system_open_commands, browse_commands, image_commands,
      web_link_commands, workspace_commands, search_commands,  log_commands,
      update_commands,   system_fonts_commands, sibling_commands,
      window_commands,   diagram_cache_commands,
  };
  std::vector<CommandEntry> all;
  for (Family family : families)
    for (auto& entry : family()) all.push_back(std::move(entry));
  return all;
}

const CommandTable& command_table() {
  static const CommandTable table = [] {
    auto built = CommandTable::build(all_command_entries());
    if (!built) {
      fmt::print(stderr, "[tovrin] 命令表无法建立: {}\n", built.error());
      std::abort();
    }
    return std::move(*built);
  }();
  return table;
}

}  // namespace tovrin
