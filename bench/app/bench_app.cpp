// The application with one more command, bench_echo, which answers its `text` argument.
// bench/app/run.sh drives it over WebDriver to time round trips through the real bridge.
#include <fmt/format.h>

#include "lib/dispatch.hpp"
#include "shell/run.hpp"

using namespace tovrin;

int main(int argc, char** argv) {
  CommandTable table = command_table();
  table.add({.name = "bench_echo",
             .runs = Runs::Task,
             .run = [](App&, const Args& a) -> CmdResult { return Json(a.string("text")); }});
  auto result = shell::run(argc, argv, table);
  if (!result) {
    fmt::print(stderr, "[tovrin] 应用启动失败: {}\n", result.error());
    return 1;
  }
  return *result;
}
