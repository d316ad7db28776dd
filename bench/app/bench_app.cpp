// The application with one more command, bench_echo, which answers its `text` argument.
// bench/app/run.sh drives it over WebDriver to time round trips through the real bridge.
#include "commands/command_table.hpp"
#include "shell/run.hpp"

using namespace tovrin;

int main(int argc, char** argv) {
  std::vector<CommandEntry> entries = all_command_entries();
  entries.emplace_back("bench_echo", OnTask{[](App&, const Args& a) -> CmdResult { return Json(a.string("text")); }});
  auto table = CommandTable::build(std::move(entries));
  if (!table) return 1;
  return shell::process_main(argc, argv, *table);
}
