#pragma once
#include <expected>
#include <string>

#include "lib/dispatch.hpp"

namespace tovrin::shell {

// Builds the application and runs its event loop. Returns the process's exit code, or the
// shell's error text when the application cannot be built or started. A configuration that
// cannot be built is fatal: its line goes to standard error and the exit code is 101.
std::expected<int, std::string> run(int argc, char** argv, const CommandTable& table);

}  // namespace tovrin::shell
