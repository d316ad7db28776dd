#pragma once
// Helpers of the host benchmarks: one command through the real dispatcher, JSON request text
// and reply included, and running a baseline tool.
#include <string>
#include <vector>

#include "headless_shell.hpp"
#include "lib/core/dispatch.hpp"

namespace tovrin::bench {

// The request text of one command, as the page sends it.
std::string request(const std::string& cmd, Json args);
// One call through the dispatcher, from request text to encoded reply; throws on a failure.
std::string call(App& app, HeadlessShell& shell, const std::string& request_text);
// Runs a program found on PATH with its standard output in out_path; answers its wait status.
int run_tool(const std::vector<const char*>& argv, const char* out_path);

}  // namespace tovrin::bench
