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
#include <variant>
#include <vector>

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

using CommandFn = std::function<CmdResult(App&, const Args&)>;
using PrepareFn = std::function<std::expected<Body, AppError>(App&, const Args&)>;

// Where a command runs. Each form takes everything it needs, so an entry cannot name a place
// without the work to do there.
struct OnMain {  // on the main thread: decode, check and do the work
  explicit OnMain(CommandFn run_) : run(std::move(run_)) {}
  CommandFn run;
};
struct OnTask {  // on an async task: decode, check and do the work
  explicit OnTask(CommandFn run_) : run(std::move(run_)) {}
  CommandFn run;
};
struct OnPool {  // decode and check in a task, then run the returned body on the blocking pool
  OnPool(std::string area_, PrepareFn prepare_) : area(std::move(area_)), prepare(std::move(prepare_)) {}
  std::string area;  // the prefix of the INTERNAL text when the body dies
  PrepareFn prepare;
};

// How failures reach the page: the command error object, or its bare message text.
enum class ErrorReply { Object, BareText };

// One entry of the command table.
struct CommandEntry {
  CommandEntry(std::string name_, std::variant<OnMain, OnTask, OnPool> where_, ErrorReply errors_ = ErrorReply::Object)
      : name(std::move(name_)), where(std::move(where_)), errors(errors_) {}
  std::string name;
  std::variant<OnMain, OnTask, OnPool> where;
  ErrorReply errors;
};

class CommandTable {
 public:
  // Refuses an entry without a name or work, and a name already in the table.
  static std::expected<CommandTable, std::string> build(std::vector<CommandEntry> entries);
  std::expected<void, std::string> add(CommandEntry entry);
  const CommandEntry* find(std::string_view name) const;

 private:
  std::map<std::string, CommandEntry, std::less<>> entries_;
};

struct Call {
  std::string command;
  Json args;
  std::shared_ptr<Responder> responder;
};

// Called on the main thread. Every call is answered, an unknown name with
// command_not_found_text.
void invoke_dispatch(App& app, const CommandTable& table, Call call);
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
