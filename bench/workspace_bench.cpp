// list_workspace_tree through the dispatcher on a tree of 20,000 entries, JSON reply included,
// against `find -printf '%s %T@ %p\n'` listing the same tree in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bench_support.hpp"
#include "lib/paths/path_auth.hpp"

using namespace tovrin;

namespace {

// 100 folders of 199 Markdown files each: 20,000 entries, all within the listing's budget.
struct Tree {
  std::string dir;
  Tree() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tovrin-bench-tree-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    for (int d = 0; d < 100; ++d) {
      std::string folder = dir + "/chapter-" + std::to_string(d);
      std::filesystem::create_directory(folder);
      for (int f = 0; f < 199; ++f) {
        std::ofstream out(folder + "/note-" + std::to_string(f) + ".md");
        out << "# note " << f << "\n";
      }
    }
  }
  ~Tree() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const Tree& tree() {
  static const Tree t;
  return t;
}

void list_workspace_tree(benchmark::State& state) {
  state.SetLabel("vs:find_printf");
  HeadlessShell shell;
  App app(shell);
  const std::string req = bench::request("list_workspace_tree", {{"root", tree().dir}});
  std::size_t reply_bytes = 0;
  for (auto _ : state) {
    std::string reply = bench::call(app, shell, req);
    reply_bytes = reply.size();
    benchmark::DoNotOptimize(reply);
  }
  state.counters["reply_bytes"] = static_cast<double>(reply_bytes);
}

void find_printf(benchmark::State& state) {
  for (auto _ : state) bench::run_tool({"find", tree().dir.c_str(), "-printf", "%s %T@ %p\\n"}, "/dev/null");
}

}  // namespace

BENCHMARK(find_printf)->Unit(benchmark::kMillisecond);
BENCHMARK(list_workspace_tree)->Unit(benchmark::kMillisecond);
