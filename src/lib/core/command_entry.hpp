#pragma once
// What a command is: its name, where it runs and how its failures reach the page; and the
// table of them the dispatcher looks names up in.
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/core/app.hpp"
#include "lib/error/app_error.hpp"
#include "lib/core/args.hpp"
#include "lib/json/json.hpp"

namespace tovrin {

using CmdResult = std::expected<Json, AppError>;
using Body = std::function<CmdResult()>;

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

}  // namespace tovrin
