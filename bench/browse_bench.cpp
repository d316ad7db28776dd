// browse_dirs with files on a folder of 10,000 entries (5,000 folders, 5,000 files), through the
// dispatcher with JSON, against `ls -f` (unsorted listing of every name) of the same folder in
// the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fmt/format.h>
#include <stdexcept>
#include <stdlib.h>

#include "bench_support.hpp"

using namespace tovrin;

namespace {

struct BigFolder {
  std::string dir;
  BigFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tovrin-browse-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    for (int i = 0; i < 5000; ++i) {
      std::filesystem::create_directory(fmt::format("{}/Folder {:05}", dir, (i * 7919) % 5000));
      std::filesystem::path file = fmt::format("{}/note-{:05}.md", dir, (i * 104729) % 5000);
      if (FILE* f = fopen(file.c_str(), "w")) fclose(f);
    }
  }
  ~BigFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const BigFolder& folder() {
  static const BigFolder f;
  return f;
}

void ls_f(benchmark::State& state) {
  for (auto _ : state) bench::run_tool({"ls", "-f", folder().dir.c_str()}, "/dev/null");
}

void browse_dirs(benchmark::State& state) {
  state.SetLabel("vs:ls_f");
  HeadlessShell shell;
  App app(shell);
  const std::string req = bench::request("browse_dirs", {{"path", folder().dir}, {"includeFiles", true}});
  for (auto _ : state) benchmark::DoNotOptimize(bench::call(app, shell, req));
}

}  // namespace

BENCHMARK(ls_f)->Unit(benchmark::kMillisecond);
BENCHMARK(browse_dirs)->Unit(benchmark::kMillisecond);
