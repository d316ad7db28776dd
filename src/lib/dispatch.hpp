#pragma once
// The command dispatcher: picks a command by name, decodes its arguments, runs it where its
// table entry says (main thread, async task, or task plus blocking pool) and answers.
#include <atomic>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/app_error.hpp"
#include "lib/args.hpp"
#include "lib/json.hpp"
#include "lib/shell_port.hpp"
#include "lib/state.hpp"
#include "lib/worker_pool.hpp"

namespace tovrin {

using CmdResult = std::expected<Json, AppError>;
using Body = std::function<CmdResult()>;

// Everything a command can reach: the shared state, the shell and the two pools.
struct App {
  App(ShellPort& shell, std::size_t task_threads = 4, std::size_t blocking_threads = 16);
  ~App();

  // The per-user configuration folder (the override when set); none when it cannot be had.
  std::optional<std::string> config_dir() const;
  // The folder of the search-text cache (the override when set; an empty override: none).
  std::optional<std::string> search_cache_dir() const;

  AppState state;
  ShellPort& shell;
  std::string config_dir_override;  // empty: the per-user configuration folder
  std::optional<std::string> search_cache_override;
  WorkerPool tasks;
  WorkerPool blocking;
  std::atomic<std::uint64_t> next_task_id{1};
};

enum class Runs { Main, Task, Pool };

struct CommandSpec {
  std::string name;
  Runs runs = Runs::Pool;
  std::string area;  // pool commands: the prefix of the INTERNAL text when the body dies
  // Main and task commands: decode, check and do the work.
  std::function<CmdResult(App&, const Args&)> run;
  // Pool commands: decode and check in the task, then hand back the body for the pool.
  std::function<std::expected<Body, AppError>(App&, const Args&)> prepare;
  // Failures are sent as the bare message text instead of the command error object.
  bool bare_error_text = false;
};

class CommandTable {
 public:
  void add(CommandSpec entry);
  const CommandSpec* find(std::string_view name) const;

 private:
  std::map<std::string, CommandSpec, std::less<>> entries_;
};

// The table of every command built so far.
const CommandTable& command_table();

struct Call {
  std::string command;
  Json args;
  std::shared_ptr<Responder> responder;
};

// Called on the main thread. Returns false for an unknown name; the caller then answers
// with command_not_found_text.
bool invoke_dispatch(App& app, const CommandTable& table, Call call);
std::string command_not_found_text(std::string_view name);

// Runs body on the blocking pool and hands its result to done (on the pool's thread).
// A body that throws, or is dropped unrun, gives INTERNAL: area + the failure's description.
void run_blocking(App& app, std::string area, Body body, std::function<void(CmdResult)> done);

// "task N panicked with message \"...\"", "task N panicked", "task N was cancelled".
std::string describe_panic(std::uint64_t task_id, const std::string* message);
std::string describe_cancel(std::uint64_t task_id);
// The failure text quoted as a debug string: double quotes, escapes.
std::string quote_debug(std::string_view text);

}  // namespace tovrin
