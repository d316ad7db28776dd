// list_system_fonts with the machine's own fonts, through the dispatcher with JSON, against
// `fc-list : family` in the same run (both with a warm fontconfig cache).
#include <benchmark/benchmark.h>

#include "bench_support.hpp"

using namespace tovrin;

namespace {

void fc_list_family(benchmark::State& state) {
  for (auto _ : state) bench::run_tool({"fc-list", ":", "family"}, "/dev/null");
}

void list_system_fonts(benchmark::State& state) {
  state.SetLabel("vs:fc_list_family");
  HeadlessShell shell;
  App app(shell);
  const std::string req = bench::request("list_system_fonts", Json::object());
  for (auto _ : state) benchmark::DoNotOptimize(bench::call(app, shell, req));
}

}  // namespace

BENCHMARK(fc_list_family)->Unit(benchmark::kMillisecond);
BENCHMARK(list_system_fonts)->Unit(benchmark::kMillisecond);
