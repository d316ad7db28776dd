// list_sibling_files in a folder of 20,000 files (18,000 Markdown files with numbered names,
// 2,000 text files), through the dispatcher with JSON, against `ls -f` of the same folder in
// the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fmt/format.h>
#include <stdexcept>
#include <stdlib.h>

#include "bench_support.hpp"
#include "lib/paths/path_auth.hpp"

using namespace tovrin;

namespace {

// Creating the folder fills it and destroying it deletes it with its contents, so a copy would
// delete the folder under the original.
struct SiblingFolder {
  std::string dir;
  SiblingFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tovrin-siblings-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl holds the real path afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    for (int i = 0; i < 20000; ++i) {
      // 7919 shares no factor with 20000, so each n from 0 to 19999 comes up once, in scattered
      // order: i = 1 gives 7919, "Chapter 791 part 9.md".
      int n = (i * 7919) % 20000;
      std::string name = n % 10 == 0 ? fmt::format("log {}.txt", n) : fmt::format("Chapter {} part {}.md", n / 10, n % 10);
      if (FILE* f = fopen(fmt::format("{}/{}", dir, name).c_str(), "w")) fclose(f);
    }
  }
  ~SiblingFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const SiblingFolder& folder() {
  // Built on the first call, shared by both benchmarks and removed at exit.
  static const SiblingFolder f;
  return f;
}

void ls_f_siblings(benchmark::State& state) {
  for (auto _ : state) bench::run_tool({"ls", "-f", folder().dir.c_str()}, "/dev/null");
}

void list_sibling_files(benchmark::State& state) {
  // Must match the name registered for the ls benchmark below.
  state.SetLabel("vs:ls_f_siblings");
  HeadlessShell shell;
  App app(shell);
  allow_root(app.state.allowed_roots, folder().dir);
  // This file exists: it is n = 11.
  const std::string req = bench::request("list_sibling_files", {{"path", folder().dir + "/Chapter 1 part 1.md"}});
  for (auto _ : state) benchmark::DoNotOptimize(bench::call(app, shell, req));
}

}  // namespace

BENCHMARK(ls_f_siblings)->Unit(benchmark::kMillisecond);
BENCHMARK(list_sibling_files)->Unit(benchmark::kMillisecond);
