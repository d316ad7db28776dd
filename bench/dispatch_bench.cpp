// Dispatch round trip: decode the arguments, run the command, encode the reply.
// The baseline is the JSON work alone (parse + dump of the same request), so the
// ratio shows what the dispatcher adds on top of the unavoidable encoding.
#include <benchmark/benchmark.h>

#include <atomic>

#include "headless_shell.hpp"
#include "lib/core/dispatch.hpp"

using namespace tovrin;

namespace {

// Collects one reply. The envelope goes through dump(), the writer json_only also uses, so the two
// differ by the dispatcher and not by the JSON code.
class EncodingResponder : public Responder {
 public:
  explicit EncodingResponder(HeadlessShell& s) : shell(s) {}
  void resolve(Json value) override { finish(true, std::move(value)); }
  void reject(Json error) override { finish(false, std::move(error)); }
  void channel_message(std::uint64_t, Json) override {}
  void finish(bool ok, Json v) {
    Json env = Json::object();
    env["ok"] = ok;
    env[ok ? "value" : "error"] = std::move(v);
    encoded = env.dump();
    // Last of the writes, so that whoever sees `done` true can read `encoded`; the wake follows,
    // so that a pump it rouses finds the flag set.
    done.store(true);
    shell.wake();
  }
  HeadlessShell& shell;
  std::string encoded;
  std::atomic<bool> done{false};
};

const CommandTable& bench_table() {
  static const CommandTable t = [] {
    return *CommandTable::build({
        {"noop", OnMain{[](App&, const Args&) -> CmdResult { return Json(nullptr); }}},
        {"echo", OnPool{"", [](App&, const Args& a) -> std::expected<Body, AppError> {
                          // The text is taken out of the arguments here and moved into the body,
                          // which then owns it and needs nothing of `a` when it runs.
                          std::string s = a.string("content");
                          // Only the length goes back, so an 8 MiB request gets the short reply
                          // value 8388608.
                          return [s = std::move(s)]() -> CmdResult { return Json(s.size()); };
                        }}},
        {"echo_back", OnPool{"", [](App&, const Args& a) -> std::expected<Body, AppError> {
                               std::string s = a.string("content");
                               // `s` is const inside this lambda, so the reply is a copy of the
                               // whole text.
                               return [s = std::move(s)]() -> CmdResult { return Json(s); };
                             }}},
    });
  }();
  return t;
}

// Payload 0 leaves the content out, which makes 24 bytes for noop. The letter 'a' needs no
// escaping, so 8 MiB of content for echo makes 8,388,608 + 36 bytes.
std::string request_text(const std::string& cmd, size_t payload) {
  Json req = Json::object();
  req["cmd"] = cmd;
  req["args"] = Json::object();
  if (payload) req["args"]["content"] = std::string(payload, 'a');
  return req.dump();
}

void round_trip(benchmark::State& state, const std::string& cmd, size_t payload, const char* baseline) {
  state.SetLabel(std::string("vs:") + baseline);
  HeadlessShell shell;
  App app(shell);
  std::string text = request_text(cmd, payload);
  for (auto _ : state) {
    // Parsed anew in each round, because the arguments are moved out of the tree below and the
    // parsing belongs to the measured time.
    Json req = Json::parse(text);
    // `done` is never set back to false, so a responder serves one call.
    auto r = std::make_shared<EncodingResponder>(shell);
    invoke_dispatch(app, bench_table(), Call{req["cmd"].get<std::string>(), std::move(req["args"]), r});
    shell.pump_until([&] { return r->done.load(); });
    benchmark::DoNotOptimize(r->encoded);
  }
  // Counts the request alone; the 8 MiB that echo_back returns are not added.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (text.size())));
}

// Baseline: parsing the request and encoding a reply of the same size, no dispatcher.
void json_only(benchmark::State& state, size_t payload, bool echo) {
  std::string text = request_text("echo", payload);
  for (auto _ : state) {
    Json req = Json::parse(text);
    Json env = Json::object();
    env["ok"] = true;
    // Mirrors the commands: the text itself as echo_back answers, or its length as echo does.
    env["value"] = echo ? req["args"]["content"] : Json(payload);
    std::string out = env.dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (text.size())));
}

constexpr size_t kEightMiB = 8u << 20;

}  // namespace

BENCHMARK_CAPTURE(json_only, baseline_trivial, 0, false)->Unit(benchmark::kMicrosecond);
// The last argument becomes the label and spells the baseline's registered name, function/case.
BENCHMARK_CAPTURE(round_trip, noop_main, "noop", 0, "json_only/baseline_trivial")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(json_only, baseline_8MiB_in, kEightMiB, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(round_trip, string_8MiB_in, "echo", kEightMiB, "json_only/baseline_8MiB_in")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(json_only, baseline_8MiB_in_out, kEightMiB, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(round_trip, string_8MiB_in_out, "echo_back", kEightMiB, "json_only/baseline_8MiB_in_out")->Unit(benchmark::kMillisecond);
