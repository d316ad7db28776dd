/*
 * Builds a command's request text, parses it back, hands it to the dispatcher and pumps the
 * headless shell until a responder holds the encoded reply. The responder is the meeting point: it
 * stores the reply first and raises its flag last. Separately, it spawns an outside program and
 * waits for it to end.
 */
#include "bench_support.hpp"

#include "commands/command_table.hpp"

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/json/json_text.hpp"

// Declared at global scope, since inside the namespace it would name another variable.
extern char** environ;

namespace tovrin::bench {

namespace {

class ReplyResponder : public Responder {
 public:
  explicit ReplyResponder(HeadlessShell& s) : shell_(s) {}
  void resolve(Json value) override { finish(true, std::move(value)); }
  void reject(Json error) override { finish(false, std::move(error)); }
  void channel_message(std::uint64_t, Json) override {}
  std::string encoded;
  std::atomic<bool> done{false};
  bool ok = false;

 private:
  void finish(bool success, Json v) {
    Json envelope = Json::object();
    envelope["ok"] = success;
    envelope[success ? "value" : "error"] = std::move(v);
    encoded = json_text(envelope);  // as the bridge writes it; replies written beforehand pass as they are
    ok = success;
    // Stored after `encoded` and `ok`, which are plain members: a reader that sees true also sees
    // both of them complete.
    done.store(true);
    shell_.wake();
  }
  HeadlessShell& shell_;
};

}  // namespace

std::string request(const std::string& cmd, Json args) {
  Json r = Json::object();
  r["cmd"] = cmd;
  r["args"] = std::move(args);
  return r.dump();
}

std::string call(App& app, HeadlessShell& shell, const std::string& request_text) {
  Json request = Json::parse(request_text);
  auto responder = std::make_shared<ReplyResponder>(shell);
  invoke_dispatch(app, command_table(), Call{request["cmd"].get<std::string>(), std::move(request["args"]), responder});
  shell.pump_until([&] { return responder->done.load(); });
  // The exception carries the whole envelope, so a caller can look for an error code in what().
  if (!responder->ok) throw std::runtime_error(responder->encoded);
  return std::move(responder->encoded);
}

int run_tool(const std::vector<const char*>& argv, const char* out_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const char* a : argv) args.push_back(const_cast<char*>(a));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error(std::string("cannot start ") + argv[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The raw wait status, not the exit code: a tool that exits with 1 gives 256 on Linux.
  return status;
}

}  // namespace tovrin::bench
