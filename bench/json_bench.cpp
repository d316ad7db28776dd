// The bridge's own JSON reader and writer against nlohmann's parse and dump of the same values,
// on the shapes the bridge carries: one large document text, and many small objects (a tree
// listing or a search's hits). The ratios say whether the hand-written code earns its keep.
#include <benchmark/benchmark.h>

#include <string>

#include "lib/json/json_text.hpp"

using namespace tovrin;

namespace {

// A document of about 8 MiB with the characters JSON must escape, and non-ASCII text.
Json big_text() {
  std::string line = "## 标题 \"quoted\" and a tab\there, a backslash \\ and plain prose to fill the line.\n";
  std::string text;
  while (text.size() < 8u << 20) text += line;
  return Json{{"path", "/home/u/notes/big.md"}, {"content", text}, {"encoding", "UTF-8"}};
}

// 20,000 entries of a listing.
Json many_objects() {
  Json list = Json::array();
  for (int i = 0; i < 20000; ++i)
    list.push_back(Json{{"name", "note-" + std::to_string(i) + ".md"}, {"path", "/home/u/notes/note-" + std::to_string(i) + ".md"},
                        {"kind", "file"}, {"size", i * 37}, {"hidden", false}});
  return list;
}

const Json& shape(int which) {
  static const Json text = big_text();
  static const Json objects = many_objects();
  return which == 0 ? text : objects;
}

void nlohmann_dump(benchmark::State& state, int which) {
  const Json& v = shape(which);
  for (auto _ : state) benchmark::DoNotOptimize(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void own_dump(benchmark::State& state, int which, const char* baseline) {
  state.SetLabel(std::string("vs:") + baseline);
  const Json& v = shape(which);
  for (auto _ : state) benchmark::DoNotOptimize(json_text(v));
}

void nlohmann_parse(benchmark::State& state, int which) {
  std::string text = shape(which).dump();
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(text, nullptr, false));
}

void own_parse(benchmark::State& state, int which, const char* baseline) {
  state.SetLabel(std::string("vs:") + baseline);
  std::string text = shape(which).dump();
  for (auto _ : state) benchmark::DoNotOptimize(parse_json_text(text));
}

}  // namespace

BENCHMARK_CAPTURE(nlohmann_dump, text_8MiB, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(own_dump, text_8MiB, 0, "nlohmann_dump/text_8MiB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(nlohmann_dump, objects_20000, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(own_dump, objects_20000, 1, "nlohmann_dump/objects_20000")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(nlohmann_parse, text_8MiB, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(own_parse, text_8MiB, 0, "nlohmann_parse/text_8MiB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(nlohmann_parse, objects_20000, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(own_parse, objects_20000, 1, "nlohmann_parse/objects_20000")->Unit(benchmark::kMillisecond);
