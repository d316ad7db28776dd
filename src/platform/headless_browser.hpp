#pragma once
// The headless browser that renders exports: where it is, the arguments every run gets, and
// runs of it in a process group of their own that a watchdog ends when they take too long.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin::platform {

// The browser's program: /usr/bin/chromium, else the first `chromium` on PATH.
std::optional<std::string> find_browser();

// Arguments every run starts with after "--headless=new" "--disable-gpu": a profile of its own
// in `run_dir`/profile, its disk cache in `run_dir`/cache, crash dumps in `run_dir`/crash, nothing that reaches out to the network
// on its own, and no sandbox when running as root (the browser refuses to start sandboxed as
// root).
std::vector<std::string> browser_base_args(const std::string& run_dir);

// The variables every run gets on top of this process's environment: its temporary, configuration
// (where it keeps "Crash Reports") and cache folders are the run's private folder, so that
// nothing it writes outlives the run, even when the watchdog ends it.
std::vector<std::string> browser_environment(const std::string& run_dir);

// A run is ended when it stops making progress, not at a fixed time: on a busy machine a
// print that is still working may take minutes.
struct RunLimits {
  // A run whose processes gain no CPU time and whose output does not grow for this long is ended.
  std::chrono::milliseconds stall;
  std::chrono::milliseconds grace;  // between SIGTERM and SIGKILL of what is left of its group
  std::chrono::milliseconds most;   // and any run at this much, progress or not
};

// The browser as the exports use it: how it is found and how long its runs may take. Tests hand
// in a script of their own and short limits.
struct BrowserSetup {
  std::function<std::optional<std::string>()> locate = find_browser;
  RunLimits render{std::chrono::seconds(45), std::chrono::seconds(2), std::chrono::minutes(20)};
  RunLimits measure{std::chrono::seconds(45), std::chrono::seconds(2), std::chrono::minutes(10)};
};

enum class RunEnd { Finished, TimedOut };

// Runs `program` with `args` and this process's environment with the `env` entries ("NAME=value")
// in place of its own, in a process group of its own, with no input and both outputs
// discarded, until it exits or the limits end it (its progress: the CPU time of its processes
// and the size of `output`, the file it writes); then ends whatever is left of its group and
// reaps it. Fails with the errno when it cannot be started.
std::expected<RunEnd, int> run_browser(const std::string& program, const std::vector<std::string>& args,
                                       const std::vector<std::string>& env, const RunLimits& limits,
                                       const std::string& output);

struct OutputRead {
  std::string output;
  RunEnd end = RunEnd::Finished;
};

// The same with the standard output read in pieces of up to `piece` bytes into one buffer; after
// each piece `enough` is asked with the whole buffer. Reading stops when it answers true, at the
// end of the output, on a read error, once the buffer holds `max_bytes`, or when the limits end
// the run (what is read counts as progress too); the group is then ended as above.
std::expected<OutputRead, int> read_browser_output(const std::string& program,
                                                   const std::vector<std::string>& args,
                                                   const std::vector<std::string>& env,
                                                   const RunLimits& limits, std::size_t piece,
                                                           std::size_t max_bytes,
                                                           const std::function<bool(std::string_view)>& enough);

}  // namespace tovrin::platform
