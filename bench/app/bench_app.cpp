// The application with one more command, bench_echo, which answers its `text` argument.
// bench/app/run.sh drives it over WebDriver to time round trips through the real bridge.
#include "lib/dispatch.hpp"
#include "shell/run.hpp"

using namespace tovrin;

int main(int argc, char** argv) {
  CommandTable table = command_table();
  table.add({.name = "bench_echo",
             .runs = Runs::Task,
             .run = [](App&, const Args& a) -> CmdResult { return Json(a.string("text")); }});
  return shell::process_main(argc, argv, table);
}
