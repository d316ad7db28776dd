// A save in place of a 4.4 MB document through the dispatcher, JSON request and reply included:
// the one call the page makes now (write_file_atomic expecting what it last wrote, compared on
// the host under the same open as the write), against the write alone in the same run; and the
// page's former save (file info, a full read, then the write) for reference. Then an outside
// edit landing 0-40 ms after the save starts, over 100 rounds (3 in the test suite's smoke run),
// for both saves: "lost" counts the rounds in which the outside edit was written over without the
// save answering a conflict.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "bench_support.hpp"
#include "headless_shell.hpp"
#include "lib/paths/path_auth.hpp"

using namespace tovrin;
using tovrin::bench::call;
using tovrin::bench::request;

namespace {

constexpr std::size_t kDocumentBytes = 4'400'000;

struct SaveCorpus {
  std::string dir, text;
  SaveCorpus() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tovrin-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    const std::string line = "A line of a long Markdown note, with 中文 and `code` in it, as a document has.\n";
    while (text.size() + line.size() <= kDocumentBytes) text += line;
  }
  ~SaveCorpus() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const SaveCorpus& corpus() {
  static const SaveCorpus c;
  return c;
}

Json write_args(const std::string& path, const std::string& content) {
  return {{"path", path}, {"content", content}, {"keepBom", false}, {"encoding", "utf-8"}};
}

// The answer's value of a call (which throws when it fails).
Json value_of(const std::string& reply) { return Json::parse(reply)["value"]; }

Json expect_of(const Json& answer) {
  return {{"size", answer["size"]}, {"mtimeMs", answer["mtimeMs"]}, {"hash", answer["hash"]}};
}

struct Host {
  HeadlessShell shell;
  App app{shell};
  Host() { allow_root(app.state.allowed_roots, corpus().dir); }
};

void write_alone(benchmark::State& state) {
  Host h;
  const std::string path = corpus().dir + "/alone.md";
  const std::string req = request("write_file_atomic", write_args(path, corpus().text));
  for (auto _ : state) benchmark::DoNotOptimize(call(h.app, h.shell, req));
}

void save_expecting(benchmark::State& state) {
  state.SetLabel("vs:write_alone");
  Host h;
  const std::string path = corpus().dir + "/expecting.md";
  Json answer = value_of(call(h.app, h.shell, request("write_file_atomic", write_args(path, corpus().text))));
  for (auto _ : state) {
    // Saved again at once: the time is too recent to tell, so the host hashes the file too.
    Json args = write_args(path, corpus().text);
    args["expect"] = expect_of(answer);
    answer = value_of(call(h.app, h.shell, request("write_file_atomic", args)));
  }
}

// The usual save: the last write is older than the clock's granularity, so size and time tell.
void save_expecting_settled(benchmark::State& state) {
  state.SetLabel("vs:write_alone");
  Host h;
  const std::string path = corpus().dir + "/settled.md";
  Json answer = value_of(call(h.app, h.shell, request("write_file_atomic", write_args(path, corpus().text))));
  for (auto _ : state) {
    state.PauseTiming();
    const std::int64_t hour_ago = answer["mtimeMs"].get<std::int64_t>() - 3'600'000;
    struct timespec times[2] = {{0, UTIME_OMIT}, {hour_ago / 1000, (hour_ago % 1000) * 1'000'000}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    answer["mtimeMs"] = hour_ago;
    Json args = write_args(path, corpus().text);
    args["expect"] = expect_of(answer);
    const std::string req = request("write_file_atomic", args);
    state.ResumeTiming();
    answer = value_of(call(h.app, h.shell, req));
  }
}

void save_reading_first(benchmark::State& state) {
  state.SetLabel("vs:write_alone");
  Host h;
  const std::string path = corpus().dir + "/reading.md";
  value_of(call(h.app, h.shell, request("write_file_atomic", write_args(path, corpus().text))));
  const std::string meta = request("get_file_meta", {{"path", path}});
  const std::string read = request("read_file", {{"path", path}});
  const std::string write = request("write_file_atomic", write_args(path, corpus().text));
  for (auto _ : state) {
    benchmark::DoNotOptimize(call(h.app, h.shell, meta));
    benchmark::DoNotOptimize(call(h.app, h.shell, read));
    benchmark::DoNotOptimize(call(h.app, h.shell, write));
  }
}

// `expecting`: the one call the page makes now; otherwise the former save, which looked at the
// file (info and a full read) and wrote only when it was still what was saved last.
void outside_edit_race(benchmark::State& state, bool expecting) {
  Host h;
  const std::string path = corpus().dir + "/race.md";
  std::mt19937 random(46);
  std::uniform_int_distribution<int> delay_us(0, 40'000);
  // The test suite's smoke run only checks that the race runs: a few rounds.
  const int race_rounds = std::getenv("TOVRIN_BENCH_SMOKE") ? 3 : 100;
  int lost = 0, conflicts = 0, rounds = 0;
  for (auto _ : state) {
    for (int round = 0; round < race_rounds; ++round, ++rounds) {
      Json answer = value_of(call(h.app, h.shell, request("write_file_atomic", write_args(path, corpus().text))));
      const std::string ours = corpus().text + "ours " + std::to_string(round) + "\n";
      const std::string theirs = "theirs " + std::to_string(round) + "\n";
      Json args = write_args(path, ours);
      if (expecting) args["expect"] = expect_of(answer);
      const std::string req = request("write_file_atomic", args);
      const std::string meta = request("get_file_meta", {{"path", path}});
      const std::string read = request("read_file", {{"path", path}});
      std::thread outside([&, wait = delay_us(random)] {
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << theirs;
      });
      bool saved = true;
      try {
        if (!expecting) {
          call(h.app, h.shell, meta);
          if (value_of(call(h.app, h.shell, read))["content"] != corpus().text) throw std::runtime_error("\"CONFLICT\"");
        }
        call(h.app, h.shell, req);
      } catch (const std::runtime_error& e) {
        // A refused save throws with the reply; only a conflict is an expected answer.
        if (std::string_view(e.what()).find("\"CONFLICT\"") == std::string_view::npos) throw;
        saved = false;
      }
      outside.join();
      std::ifstream in(path, std::ios::binary);
      std::stringstream now;
      now << in.rdbuf();
      if (!saved) ++conflicts;
      else if (now.str() == ours) ++lost;  // the outside edit came first and was written over
    }
  }
  state.counters["rounds"] = rounds;
  state.counters["lost"] = lost;
  state.counters["conflicts"] = conflicts;
}

}  // namespace

BENCHMARK(write_alone)->Unit(benchmark::kMillisecond);
BENCHMARK(save_expecting)->Unit(benchmark::kMillisecond);
BENCHMARK(save_expecting_settled)->Unit(benchmark::kMillisecond);
BENCHMARK(save_reading_first)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(outside_edit_race, expecting, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(outside_edit_race, reading_first, false)->Unit(benchmark::kMillisecond)->Iterations(1);
