/*
 * Builds the one table of commands that the program looks names up in, by passing it through each
 * family's register function in turn.
 */
#include "commands/browse_cmd.hpp"
#include "commands/file_cmd.hpp"
#include "commands/preview_cmd.hpp"
#include "commands/session_cmd.hpp"
#include "commands/settings_cmd.hpp"
#include "commands/system_open_cmd.hpp"
#include "commands/web_link_cmd.hpp"
#include "lib/app_commands.hpp"
#include "lib/dispatch.hpp"

namespace tovrin {

// Every command family adds its commands here.
const CommandTable& command_table() {
  // Built on the first call and shared afterwards; the language makes concurrent first calls wait
  // for the one that builds it.
  static const CommandTable table = [] {
    CommandTable t;
    register_app_commands(t);
    register_file_commands(t);
    register_settings_commands(t);
    register_session_commands(t);
    register_preview_commands(t);
    register_system_open_commands(t);
    register_browse_commands(t);
    register_web_link_commands(t);
    return t;
  }();
  return table;
}

}  // namespace tovrin
