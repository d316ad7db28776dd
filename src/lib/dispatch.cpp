/*
 * Routes a call by name to its table entry and answers through the call's responder. A main
 * command runs in the calling thread; the others go to the task pool, where a task command does
 * its work and a pool command only prepares a body that run_blocking hands to the second pool.
 * Standard exceptions become INTERNAL errors on the way, while argument errors met during decoding
 * are rejected as plain text.
 */
#include "lib/dispatch.hpp"

#include <fmt/format.h>

#include "platform/folders.hpp"

namespace tovrin {

App::App(ShellPort& shell_, std::size_t task_threads, std::size_t blocking_threads)
    : shell(shell_), tasks(task_threads), blocking(blocking_threads) {}

App::~App() = default;

std::optional<std::string> App::config_dir() const {
  if (!config_dir_override.empty()) return config_dir_override;
  return platform::config_dir();
}

std::optional<std::string> App::search_cache_dir() const {
  if (search_cache_override) {
    if (search_cache_override->empty()) return std::nullopt;
    return search_cache_override;
  }
  return platform::search_cache_dir();
}

void CommandTable::add(CommandSpec entry) {
  // The key needs a copy of its own, since the entry that holds the name is moved into the map. A
  // name added twice keeps the later entry.
  std::string name = entry.name;
  entries_.insert_or_assign(std::move(name), std::move(entry));
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

std::string quote_debug(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
        else out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

std::string describe_panic(std::uint64_t task_id, const std::string* message) {
  if (!message) return fmt::format("task {} panicked", task_id);
  return fmt::format("task {} panicked with message {}", task_id, quote_debug(*message));
}

std::string describe_cancel(std::uint64_t task_id) { return fmt::format("task {} was cancelled", task_id); }

namespace {

// Runs f and turns an escaping exception (other than a bad argument) into INTERNAL with the area text and the description.
CmdResult guarded_run(std::uint64_t task_id, const std::string& area, const std::function<CmdResult()>& f) {
  try {
    return f();
  } catch (const ArgError&) {
    throw;  // a bad argument is answered by the dispatcher, not as a failed task
  } catch (const std::exception& e) {
    std::string what = e.what();
    return std::unexpected(AppError::internal(area + describe_panic(task_id, &what)));
  } catch (...) {
    return std::unexpected(AppError::internal(area + describe_panic(task_id, nullptr)));
  }
}

void answer(const CommandSpec& entry, Responder& responder, CmdResult result) {
  if (result) {
    responder.resolve(std::move(*result));
  } else if (entry.bare_error_text) {
    responder.reject(Json(result.error().message));
  } else {
    responder.reject(app_error_to_json(result.error()));
  }
}

std::string bad_args_text(const ArgError& e, std::string_view command) {
  return fmt::format("invalid args `{}` for command `{}`: {}", e.key, command, e.reason);
}

// Decodes and runs one call in the current thread; pool bodies go on to the blocking pool.
void execute(App& app, const CommandSpec& entry, const Call& call) {
  Args args(call.command, call.args, call.responder);
  // A pool command takes a second number in run_blocking, so a failure in prepare and one in the
  // body carry different ids.
  std::uint64_t task_id = app.next_task_id.fetch_add(1);
  if (entry.runs != Runs::Pool) {
    CmdResult result;
    try {
      // No area is passed for main and task commands, so their failure text starts directly with
      // "task".
      result = guarded_run(task_id, "", [&] { return entry.run(app, args); });
    } catch (const ArgError& e) {
      call.responder->reject(Json(bad_args_text(e, call.command)));
      return;
    }
    answer(entry, *call.responder, std::move(result));
    return;
  }
  std::expected<Body, AppError> body;
  try {
    body = entry.prepare(app, args);
  } catch (const ArgError& e) {
    call.responder->reject(Json(bad_args_text(e, call.command)));
    return;
  } catch (const std::exception& e) {
    std::string what = e.what();
    body = std::unexpected(AppError::internal(entry.area + describe_panic(task_id, &what)));
  }
  if (!body) {
    answer(entry, *call.responder, std::unexpected(body.error()));
    return;
  }
  // The callback shares the responder because the call may be gone when the body ends; the entry
  // is held by reference and must live until then.
  run_blocking(app, entry.area, std::move(*body),
               [&entry, responder = call.responder](CmdResult r) { answer(entry, *responder, std::move(r)); });
}

}  // namespace

void run_blocking(App& app, std::string area, Body body, std::function<void(CmdResult)> done) {
  std::uint64_t task_id = app.next_task_id.fetch_add(1);
  app.blocking.submit([task_id, area = std::move(area), body = std::move(body), done = std::move(done)](bool cancelled) {
    // A body that the pool drops unrun still reports through done, so its caller is not left
    // without an answer.
    if (cancelled) {
      done(std::unexpected(AppError::internal(area + describe_cancel(task_id))));
      return;
    }
    CmdResult result;
    try {
      result = guarded_run(task_id, area, body);
    } catch (const ArgError& e) {
      // An argument error thrown by the body itself comes after decoding, so it is reported as a
      // failed task with the area prefix.
      std::string what = e.what();
      result = std::unexpected(AppError::internal(area + describe_panic(task_id, &what)));
    }
    done(std::move(result));
  });
}

bool invoke_dispatch(App& app, const CommandTable& table, Call call) {
  const CommandSpec* entry = table.find(call.command);
  if (!entry) return false;
  // A main command has run and been answered when this returns; for the others, true only means
  // that the call was found and queued.
  if (entry->runs == Runs::Main) {
    execute(app, *entry, call);
    return true;
  }
  // The task holds the app by reference and the entry by pointer, so the app and the table must
  // outlive it.
  app.tasks.submit([&app, entry, call = std::move(call)](bool cancelled) {
    if (cancelled) {
      std::uint64_t id = app.next_task_id.fetch_add(1);
      answer(*entry, *call.responder, std::unexpected(AppError::internal(entry->area + describe_cancel(id))));
      return;
    }
    execute(app, *entry, call);
  });
  return true;
}

}  // namespace tovrin
