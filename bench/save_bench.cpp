// A save in place of a 4.4 MB document through the dispatcher, JSON request and reply included:
// the one call the page makes now (write_file_atomic expecting what it last wrote, compared on
// the host under the same open as the write: the content's hash whenever the size matches),
// against the write alone in the same run; and the page's former save (file info, a full read,
// then the write) for reference. Then an outside edit landing 0-40 ms after the save starts, over
// 100 rounds, for both saves, and an outside replace (a new file renamed over the document)
// 0-3 ms after the save request of a 10 KB note (a save that takes about that long), over 1,000
// rounds: "lost" counts the rounds in which the
// outside change was written over without the save answering a conflict. Last, a saving process
// killed at a random moment, over 120 rounds: "leftovers" counts the rounds that left a hidden
// temporary file beside the document. The test suite's smoke run does 3 rounds of each.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // Saved again at once, as the usual save below: the size matches, so the host hashes the file.
    Json args = write_args(path, corpus().text);
    args["expect"] = expect_of(answer);
    answer = value_of(call(h.app, h.shell, request("write_file_atomic", args)));
  }
}

// The usual save: the last write is an hour old, and the host still hashes the file (a coarse
// clock may have kept that time over an outside edit).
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

// How another program changes the document while the save runs.
enum class Outside {
  WriteInPlace,  // truncates and writes the file
  Replace,       // writes a new file and renames it over the document
};

// The rounds of a race: `full` ones, 3 in the test suite's smoke run.
int rounds_of(int full) { return std::getenv("TOVRIN_BENCH_SMOKE") ? 3 : full; }

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream now;
  now << in.rdbuf();
  return now.str();
}

// `expecting`: the one call the page makes now; otherwise the former save, which looked at the
// file (info and a full read) and wrote only when it was still what was saved last. The outside
// change lands 0 to `max_delay_us` after the save request is sent.
void outside_edit_race(benchmark::State& state, bool expecting, std::size_t document_bytes, int max_delay_us,
                       int full_rounds, Outside kind) {
  Host h;
  const std::string document = corpus().text.substr(0, document_bytes);
  const std::string path = corpus().dir + "/race.md";
  std::mt19937 random(46);
  std::uniform_int_distribution<int> delay_us(0, max_delay_us);
  const int race_rounds = rounds_of(full_rounds);
  int lost = 0, conflicts = 0, rounds = 0;
  for (auto _ : state) {
    for (int round = 0; round < race_rounds; ++round, ++rounds) {
      Json answer = value_of(call(h.app, h.shell, request("write_file_atomic", write_args(path, document))));
      const std::string ours = document + "ours " + std::to_string(round) + "\n";
      const std::string theirs = "theirs " + std::to_string(round) + "\n";
      Json args = write_args(path, ours);
      if (expecting) args["expect"] = expect_of(answer);
      const std::string req = request("write_file_atomic", args);
      const std::string meta = request("get_file_meta", {{"path", path}});
      const std::string read = request("read_file", {{"path", path}});
      std::thread outside([&, wait = delay_us(random)] {
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
        if (kind == Outside::WriteInPlace) {
          std::ofstream(path, std::ios::binary | std::ios::trunc) << theirs;
        } else {
          std::ofstream(path + ".theirs", std::ios::binary | std::ios::trunc) << theirs;
          std::filesystem::rename(path + ".theirs", path);
        }
      });
      bool saved = true;
      try {
        if (!expecting) {
          call(h.app, h.shell, meta);
          if (value_of(call(h.app, h.shell, read))["content"] != document) throw std::runtime_error("\"CONFLICT\"");
        }
        call(h.app, h.shell, req);
      } catch (const std::runtime_error& e) {
        // A refused save throws with the reply; only a conflict is an expected answer.
        if (std::string_view(e.what()).find("\"CONFLICT\"") == std::string_view::npos) throw;
        saved = false;
      }
      outside.join();
      if (!saved) ++conflicts;
      else if (read_whole(path) == ours) ++lost;  // the outside change came first and was written over
    }
  }
  state.counters["rounds"] = rounds;
  state.counters["lost"] = lost;
  state.counters["conflicts"] = conflicts;
}

// A process saving the document over and over through the dispatcher is killed 0-500 ms into
// its work; the hidden temporary files found beside the document afterwards are counted.
void killed_save(benchmark::State& state) {
  const std::string dir = corpus().dir + "/killed";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/doc.md";
  std::mt19937 random(53);
  std::uniform_int_distribution<int> delay_us(0, 500'000);
  const int kill_rounds = rounds_of(120);
  int leftovers = 0, rounds = 0, torn = 0;
  for (auto _ : state) {
    for (int round = 0; round < kill_rounds; ++round, ++rounds) {
      pid_t child = ::fork();
      if (child < 0) throw std::runtime_error("fork failed");
      if (child == 0) {
        // The host of the child process only: the parent runs none of its threads.
        Host h;
        const std::string req = request("write_file_atomic", write_args(path, corpus().text));
        for (;;) call(h.app, h.shell, req);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      bool left = false;
      for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (!e.path().filename().string().starts_with(".tovrin-")) continue;
        left = true;
        std::filesystem::remove(e.path());
      }
      leftovers += left;
      if (std::filesystem::exists(path) && read_whole(path) != corpus().text) ++torn;
    }
  }
  state.counters["rounds"] = rounds;
  state.counters["leftovers"] = leftovers;
  state.counters["torn"] = torn;
}

}  // namespace

BENCHMARK(write_alone)->Unit(benchmark::kMillisecond);
BENCHMARK(save_expecting)->Unit(benchmark::kMillisecond);
BENCHMARK(save_expecting_settled)->Unit(benchmark::kMillisecond);
BENCHMARK(save_reading_first)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(outside_edit_race, expecting, true, kDocumentBytes, 40'000, 100, Outside::WriteInPlace)
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(outside_edit_race, reading_first, false, kDocumentBytes, 40'000, 100, Outside::WriteInPlace)
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(outside_edit_race, replace_0_3ms, true, 10'000, 3'000, 1'000, Outside::Replace)
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(killed_save)->Unit(benchmark::kMillisecond)->Iterations(1);
