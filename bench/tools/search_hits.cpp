// tovrin-search-hits: one workspace search through the real dispatcher, as a process of its own
// that writes every hit to standard output as the JSON text the bridge sends for it, one line
// each. The search benchmark runs it beside ripgrep printing its matching lines, so that both
// sides start a process and write every hit.
//   tovrin-search-hits ROOT QUERY CASE_SENSITIVE(0|1) REGEX(0|1)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "commands/command_table.hpp"
#include "headless_shell.hpp"
#include "lib/core/dispatch.hpp"
#include "lib/json/json_text.hpp"
#include "lib/paths/path_auth.hpp"

using namespace tovrin;

namespace {

class HitWriter : public Responder {
 public:
  explicit HitWriter(HeadlessShell& shell) : shell_(shell) {}
  void resolve(Json) override { finish(true); }
  void reject(Json error) override {
    std::fprintf(stderr, "%s\n", json_text(error).c_str());
    finish(false);
  }
  void channel_message(std::uint64_t, Json message) override {
    std::string text = json_text(message);
    text += '\n';
    std::lock_guard lock(out_);
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  std::atomic<bool> done{false};
  bool ok = false;

 private:
  void finish(bool success) {
    ok = success;
    done.store(true);
    shell_.wake();
  }
  HeadlessShell& shell_;
  std::mutex out_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: tovrin-search-hits ROOT QUERY CASE_SENSITIVE(0|1) REGEX(0|1)\n");
    return 2;
  }
  static char buffer[1 << 20];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  HeadlessShell shell;
  App app(shell);
  const std::string root = argv[1];
  allow_root(app.state.allowed_roots, root);
  Json query = {{"root", root},
                {"query", argv[2]},
                {"caseSensitive", std::string_view(argv[3]) == "1"},
                {"isRegex", std::string_view(argv[4]) == "1"},
                {"includeGlob", nullptr},
                {"maxResults", UINT64_MAX}};
  auto writer = std::make_shared<HitWriter>(shell);
  invoke_dispatch(app, command_table(),
                  Call{"search_in_files", Json{{"query", query}, {"onHit", {{"__tvChannel", 1}}}}, writer});
  shell.pump_until([&] { return writer->done.load(); });
  std::fflush(stdout);
  return writer->ok ? 0 : 1;
}
