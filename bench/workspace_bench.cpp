// list_workspace_tree through the dispatcher, JSON reply included, against
// `find -printf '%s %T@ %p\n'` listing the same tree in the same run: a generated tree of 20,000
// entries and a real one, /usr/include (skipped when missing). The reply's size is given beside
// the size of find's output.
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

const std::string kRealTree = "/usr/include";

void list_tree(benchmark::State& state, const std::string& root, const char* baseline) {
  if (!std::filesystem::is_directory(root)) return state.SkipWithError((root + " is missing").c_str());
  state.SetLabel(std::string("vs:") + baseline);
  HeadlessShell shell;
  App app(shell);
  const std::string req = bench::request("list_workspace_tree", {{"root", root}});
  std::size_t reply_bytes = 0;
  for (auto _ : state) {
    std::string reply = bench::call(app, shell, req);
    reply_bytes = reply.size();
    benchmark::DoNotOptimize(reply);
  }
  state.counters["reply_bytes"] = static_cast<double>(reply_bytes);
}

void find_printf(benchmark::State& state, const std::string& root) {
  if (!std::filesystem::is_directory(root)) return state.SkipWithError((root + " is missing").c_str());
  const std::string out = tree().dir + ".find-out";
  for (auto _ : state) bench::run_tool({"find", root.c_str(), "-printf", "%s %T@ %p\\n"}, out.c_str());
  state.counters["output_bytes"] = static_cast<double>(std::filesystem::file_size(out));
  std::filesystem::remove(out);
}

void find_printf_generated(benchmark::State& state) { find_printf(state, tree().dir); }
void find_printf_real(benchmark::State& state) { find_printf(state, kRealTree); }
void list_workspace_tree(benchmark::State& state) { list_tree(state, tree().dir, "find_printf_generated"); }
void list_workspace_tree_real(benchmark::State& state) { list_tree(state, kRealTree, "find_printf_real"); }

}  // namespace

BENCHMARK(find_printf_generated)->Unit(benchmark::kMillisecond);
BENCHMARK(list_workspace_tree)->Unit(benchmark::kMillisecond);
BENCHMARK(find_printf_real)->Unit(benchmark::kMillisecond);
BENCHMARK(list_workspace_tree_real)->Unit(benchmark::kMillisecond);
