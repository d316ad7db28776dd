#pragma once
#include <expected>
#include <string>

#include "lib/core/command_entry.hpp"

namespace tovrin::shell {

// Builds the application and runs its event loop. Returns the process's exit code, or the
// shell's error text when the application cannot be built or started. A configuration that
// cannot be built is fatal: its line goes to standard error and the exit code is 101.
std::expected<int, std::string> run(int argc, char** argv, const CommandTable& table);

// The process entry around run: a failed start is "[tovrin] 应用启动失败: {}" on standard
// error and exit code 1.
int process_main(int argc, char** argv, const CommandTable& table);

}  // namespace tovrin::shell
