#pragma once
// The command dispatcher: picks a command by name, decodes its arguments, runs it where its
// table entry says (main thread, async task, or task plus blocking pool) and answers.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/core/app.hpp"
#include "lib/core/command_entry.hpp"
#include "lib/core/shell_port.hpp"
#include "lib/json/json.hpp"

namespace tovrin {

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

}  // namespace tovrin
