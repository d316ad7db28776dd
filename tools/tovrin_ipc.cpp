// tovrin-ipc: drives the real dispatcher over JSON lines, for tests and benchmarks.
//
// Reads one request per line from standard input, {"id":1,"cmd":"read_file","args":{...}},
// and prints every reply, event and channel message as one JSON line:
//   {"id":1,"ok":true,"value":...}   {"id":1,"ok":false,"error":...}
//   {"event":"open-file-args","payload":...}   {"id":1,"channel":...}
// Exits once standard input has ended and every request has been answered.
#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "headless_shell.hpp"
#include "commands/command_table.hpp"
#include "lib/core/dispatch.hpp"
#include "lib/json/json_text.hpp"
#include "lib/paths/path_auth.hpp"
#include "platform/folders.hpp"

using namespace tovrin;

namespace {

std::mutex out_mutex;

// Text is built before the lock is taken, so only the writing is serialised. The line, its newline
// and the flush share one lock, which keeps lines from different threads whole and gets each one
// to a piped reader without waiting for a full buffer.
void print_line(const Json& line) {
  std::string text = json_text(line);
  std::lock_guard lock(out_mutex);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class LineResponder : public Responder {
 public:
  LineResponder(Json id, std::atomic<int>& in_flight, HeadlessShell& shell)
      : id_(std::move(id)), in_flight_(in_flight), shell_(shell) {}
  void resolve(Json value) override { finish(true, std::move(value)); }
  void reject(Json error) override { finish(false, std::move(error)); }
  // The channel number is dropped: the output line carries only the request's id. The in-flight
  // count stays as it is, since the request still owes its reply.
  void channel_message(std::uint64_t, Json message) override {
    Json line = Json::object();
    line["id"] = id_;
    line["channel"] = std::move(message);
    print_line(line);
  }

 private:
  // Must run once per request, as a second call would subtract from the count again. Printing
  // comes before the decrement, so the count cannot reach zero while a reply is still unwritten.
  void finish(bool ok, Json v) {
    Json line = Json::object();
    line["id"] = id_;
    line["ok"] = ok;
    line[ok ? "value" : "error"] = std::move(v);
    print_line(line);
    in_flight_.fetch_sub(1);
    shell_.wake();
  }
  Json id_;
  std::atomic<int>& in_flight_;
  HeadlessShell& shell_;
};

int usage() {
  std::fprintf(stderr, "usage: tovrin-ipc [--allow DIR]... [--pending PATH]... [--config-dir DIR] [--cache-dir DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platform::ignore_relative_xdg_folders();
  HeadlessShell shell([](std::string_view event, const Json& payload) {
    Json line = Json::object();
    line["event"] = std::string(event);
    line["payload"] = payload;
    print_line(line);
  });
  App app(shell, HostFolders{platform::config_dir(), platform::search_cache_dir(), platform::diagram_cache_dir()});
  // Options come in pairs, so "--allow a --allow" applies the first pair, then finds no value for
  // the second and exits with 2.
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    if (i + 1 >= argc) return usage();
    std::string value = argv[++i];
    if (opt == "--allow") allow_root(app.state.allowed_roots, value);
    else if (opt == "--pending") app.state.pending_open.write([&](PendingOpen& p) { p.paths.push_back(value); });
    else if (opt == "--config-dir") app.config_dir_override = value;
    else if (opt == "--cache-dir") app.search_cache_override = value;
    else return usage();
  }

  std::atomic<int> in_flight{0};
  std::atomic<bool> input_ended{false};
  std::thread reader([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      // Counted before it is queued, so the main loop cannot see zero while this request waits.
      // Blank lines are skipped earlier and get no reply.
      in_flight.fetch_add(1);
      // Read here, off the main loop, as the window's bridge does.
      Json parsed = parse_json_text(line);
      shell.run_on_main([&app, &shell, &in_flight, request = std::move(parsed)]() mutable {
        // A missing id becomes null, and the reply still carries it.
        Json id = request.is_object() && request.contains("id") ? request["id"] : Json(nullptr);
        auto responder = std::make_shared<LineResponder>(id, in_flight, shell);
        // A malformed request is answered too; returning without a reply would leave the count
        // above zero and the program would never exit.
        if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
          responder->reject(Json("bad request line"));
          return;
        }
        std::string cmd = request["cmd"].get<std::string>();
        Json args = request.contains("args") ? std::move(request["args"]) : Json::object();
        invoke_dispatch(app, command_table(), Call{cmd, std::move(args), responder});
      });
    }
    input_ended.store(true);
    shell.wake();
  });
  // The flag is read first: once it is set no more requests are counted, so a zero read after it
  // is final.
  shell.pump_until([&] { return input_ended.load() && in_flight.load() == 0; });
  // The reader may still be in its last wake, which uses locals of this function, and destroying
  // an unjoined thread would terminate the process.
  reader.join();
  return 0;
}
