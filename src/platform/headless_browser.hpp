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
// in `run_dir`/profile, crash dumps in `run_dir`/crash, nothing that reaches out to the network
// on its own, and no sandbox when running as root (the browser refuses to start sandboxed as
// root).
std::vector<std::string> browser_base_args(const std::string& run_dir);

// The variables every run gets on top of this process's environment: its temporary folder and
// its configuration folder (where it keeps "Crash Reports") are the run's private folder, so
// that nothing it writes outlives the run, even when the watchdog ends it.
std::vector<std::string> browser_environment(const std::string& run_dir);

struct RunLimits {
  std::chrono::milliseconds limit;  // the watchdog ends a run that has not finished by then
  std::chrono::milliseconds grace;  // between SIGTERM and SIGKILL of what is left of its group
  // The browser's time grows with the page it opens (a 3.5 MB print page takes minutes): each
  // MiB of it adds this much to `limit`, up to `most` (with no `most`, `limit` stays).
  std::chrono::milliseconds per_mib{0};
  std::chrono::milliseconds most{0};

  // These limits for a page of `page_bytes`.
  RunLimits for_page(std::size_t page_bytes) const;
};

// The browser as the exports use it: how it is found and how long its runs may take. Tests hand
// in a script of their own and short limits.
struct BrowserSetup {
  std::function<std::optional<std::string>()> locate = find_browser;
  RunLimits render{std::chrono::seconds(60), std::chrono::seconds(2), std::chrono::seconds(60), std::chrono::minutes(15)};
  RunLimits measure{std::chrono::seconds(30), std::chrono::seconds(2), std::chrono::seconds(30), std::chrono::minutes(8)};
};

enum class RunEnd { Finished, TimedOut };

// Runs `program` with `args` and this process's environment with the `env` entries ("NAME=value")
// in place of its own, in a process group of its own, with no input and both outputs
// discarded, until it exits or the limit passes; then ends whatever is left of its group and
// reaps it. Fails with the errno when it cannot be started.
std::expected<RunEnd, int> run_browser(const std::string& program, const std::vector<std::string>& args,
                                       const std::vector<std::string>& env, const RunLimits& limits);

struct OutputRead {
  std::string output;
  RunEnd end = RunEnd::Finished;
};

// The same with the standard output read in pieces of up to `piece` bytes into one buffer; after
// each piece `enough` is asked with the whole buffer. Reading stops when it answers true, at the
// end of the output, on a read error, once the buffer holds `max_bytes`, or at the limit; the
// group is then ended as above.
std::expected<OutputRead, int> read_browser_output(const std::string& program,
                                                   const std::vector<std::string>& args,
                                                   const std::vector<std::string>& env,
                                                   const RunLimits& limits, std::size_t piece,
                                                           std::size_t max_bytes,
                                                           const std::function<bool(std::string_view)>& enough);

}  // namespace tovrin::platform
