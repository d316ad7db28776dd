// The page's error log and the installer download, through the dispatcher.
// LogRendererError: one report (open, append, close); baseline in the same run: the same bytes
// appended to a file with open, write and close.
// DownloadUpdate: 200 MiB streamed from a local server into the download folder; baseline: the
// same bytes written to a file from memory. Counter rss_growth_mib: the most the resident memory
// rose above its level before the download.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench_support.hpp"
#include "commands/update_cmd.hpp"
#include "headless_shell.hpp"
#include "lib/core/dispatch.hpp"
#include "local_http_server.hpp"

using namespace tovrin;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kDownloadMiB = 200;

// mkdtemp replaces the six X in place, so the template is a mutable string and comes back as the
// created folder's path. The caller removes the folder.
std::string temp_dir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tovrin-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

// Finds the VmRSS line and parses what follows its six-character label: stol skips the leading
// blanks and stops at the unit. Answers 0 when the line is not found.
long rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

const std::string kMessage = "TypeError: Cannot read properties of undefined (reading 'x')";
const std::string kStack = "at render (app.js:1:2)\nat mount (vue.js:3:4)\n";

void LogRendererError(benchmark::State& state) {
  HeadlessShell shell;
  App app(shell);
  std::string dir = temp_dir();
  app.config_dir_override = dir;
  std::string request = bench::request(
      "log_renderer_error",
      {{"level", "error"}, {"message", kMessage}, {"stack", kStack}, {"context", "vue:render"}, {"ts", "2026-12-14T09:30:00.000Z"}});
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench::call(app, shell, request));
    if (state.iterations() % 2000 == 0) std::filesystem::remove_all(dir + "/logs");
  }
  state.SetLabel("vs:AppendOpenClose");
  std::filesystem::remove_all(dir);
}
BENCHMARK(LogRendererError);

void AppendOpenClose(benchmark::State& state) {
  std::string dir = temp_dir();
  std::string path = dir + "/renderer.log";
  // Only kMessage is shared with the request above; the stack lines, time and context are typed
  // out again here. A change to kStack or to the request must be repeated in this literal, or the
  // two sides write different bytes.
  std::string entry = "[2026-12-14T09:30:00.000Z] error: " + kMessage + "\n    at render (app.js:1:2)\n    at mount (vue.js:3:4)\n    context: vue:render\n";
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    benchmark::DoNotOptimize(::write(fd, entry.data(), entry.size()));
    ::close(fd);
    if (state.iterations() % 2000 == 0) std::filesystem::remove(path);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(AppendOpenClose);

// Waits for one answer; progress events are dropped.
struct Finished : Responder {
  HeadlessShell& shell;
  std::atomic<bool> finished{false};
  bool ok = false;
  explicit Finished(HeadlessShell& s) : shell(s) {}
  void resolve(Json) override { done(true); }
  void reject(Json) override { done(false); }
  void channel_message(std::uint64_t, Json) override {}
  // The order matters: ok is a plain bool, published by the atomic store after it, so a reader
  // that sees finished set also sees the right ok. The wake comes last, so that the waiting loop
  // finds the flag already set.
  void done(bool success) {
    ok = success;
    finished = true;
    shell.wake();
  }
};

void DownloadUpdate(benchmark::State& state) {
  test::LocalHttpServer server;
  // One MiB sent 200 times makes the 200 MiB, without a string of that size in this process, whose
  // resident memory is being measured.
  server.route("/app_amd64.deb", test::Route{.body = std::string(kMiB, 'x'), .chunked = true, .repeat = kDownloadMiB});
  HeadlessShell shell;
  App app(shell);
  auto table = *CommandTable::build(update_commands(
      ReleaseSource{.release_api = server.url("/latest"), .download_domains = {"127.0.0.1"}, .local_test_server = true,
                    .download_cap = 512 * kMiB},
      platform::system_self_replace()));
  std::string url = server.url("/app_amd64.deb");
  long growth = 0;
  for (auto _ : state) {
    long before = rss_kib();
    std::atomic<bool> done{false};
    std::atomic<long> peak{before};
    // Samples about every 5 ms, so a shorter peak can be missed. Only this thread writes peak
    // while it runs, which makes the separate load and store enough.
    std::thread sampler([&] {
      while (!done) {
        peak = std::max(peak.load(), rss_kib());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    auto responder = std::make_shared<Finished>(shell);
    invoke_dispatch(app, table, Call{"download_update", {{"downloadUrl", url}}, responder});
    shell.pump_until([&] { return responder->finished.load(); });
    // The sampler loops until this is set, so it must precede the join; the join in turn must
    // precede the break below, because destroying a joinable thread ends the process.
    done = true;
    sampler.join();
    if (!responder->ok) {
      state.SkipWithError("download failed");
      break;
    }
    // Whole MiB, the larger of the runs: a rise of 5,000 KiB counts as 4.
    growth = std::max(growth, (peak.load() - before) / 1024);
  }
  state.counters["rss_growth_mib"] = static_cast<double>(growth);
  // The library adds /iterations:2 to the name of a benchmark with a fixed count, so the label
  // must carry it and change with the count of WriteFromMemory.
  state.SetLabel("vs:WriteFromMemory/iterations:2");
}
BENCHMARK(DownloadUpdate)->Unit(benchmark::kMillisecond)->Iterations(2);

void WriteFromMemory(benchmark::State& state) {
  std::string dir = temp_dir();
  std::string chunk(kMiB, 'x');
  for (auto _ : state) {
    int fd = ::open((dir + "/f").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    for (std::size_t i = 0; i < kDownloadMiB; i++) benchmark::DoNotOptimize(::write(fd, chunk.data(), chunk.size()));
    ::close(fd);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(WriteFromMemory)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
