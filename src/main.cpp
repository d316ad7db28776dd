// The process entry: runs the application; a start that fails is one line on standard error
// and exit code 1.
#include <fmt/format.h>

#include "lib/dispatch.hpp"
#include "shell/run.hpp"

int main(int argc, char** argv) {
  auto result = tovrin::shell::run(argc, argv, tovrin::command_table());
  if (!result) {
    fmt::print(stderr, "[tovrin] 应用启动失败: {}\n", result.error());
    return 1;
  }
  return *result;
}
