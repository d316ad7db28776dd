#include "lib/core/dispatch.hpp"

#include <fmt/format.h>

#include "lib/text/quote_debug.hpp"

namespace tovrin {

std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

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

// The one place a call's answer is sent: a value, or the error as the entry's form wants it.
void answer(Responder& responder, ErrorReply errors, CmdResult result) {
  if (result) responder.resolve(std::move(*result));
  else if (errors == ErrorReply::BareText) responder.reject(Json(result.error().message));
  else responder.reject(app_error_to_json(result.error()));
}

// Answers that are plain texts whatever the entry: a bad argument, an unknown name.
void answer_text(Responder& responder, std::string text) { responder.reject(Json(std::move(text))); }

std::string bad_args_text(const ArgError& e, std::string_view command) {
  return fmt::format("invalid args `{}` for command `{}`: {}", e.key, command, e.reason);
}

// Runs a main or task command in the current thread.
void execute_here(App& app, const CommandEntry& entry, const CommandFn& run, const Call& call) {
  Args args(call.command, call.args, call.responder);
  std::uint64_t task_id = app.next_task_id.fetch_add(1);
  CmdResult result;
  try {
    result = guarded_run(task_id, "", [&] { return run(app, args); });
  } catch (const ArgError& e) {
    return answer_text(*call.responder, bad_args_text(e, call.command));
  }
  answer(*call.responder, entry.errors, std::move(result));
}

// Decodes a pool command in the current thread and hands its body to the blocking pool.
void execute_pooled(App& app, const CommandEntry& entry, const OnPool& pool, const Call& call) {
  Args args(call.command, call.args, call.responder);
  std::uint64_t task_id = app.next_task_id.fetch_add(1);
  std::expected<Body, AppError> body;
  try {
    body = pool.prepare(app, args);
  } catch (const ArgError& e) {
    return answer_text(*call.responder, bad_args_text(e, call.command));
  } catch (const std::exception& e) {
    std::string what = e.what();
    body = std::unexpected(AppError::internal(pool.area + describe_panic(task_id, &what)));
  }
  if (!body) return answer(*call.responder, entry.errors, std::unexpected(body.error()));
  run_blocking(app, pool.area, std::move(*body), [errors = entry.errors, responder = call.responder](CmdResult r) {
    answer(*responder, errors, std::move(r));
  });
}

void execute(App& app, const CommandEntry& entry, const Call& call) {
  if (const auto* pool = std::get_if<OnPool>(&entry.where)) return execute_pooled(app, entry, *pool, call);
  const CommandFn& run =
      std::holds_alternative<OnMain>(entry.where) ? std::get<OnMain>(entry.where).run : std::get<OnTask>(entry.where).run;
  execute_here(app, entry, run, call);
}

std::string area_of(const CommandEntry& entry) {
  const auto* pool = std::get_if<OnPool>(&entry.where);
  return pool ? pool->area : "";
}

}  // namespace

void run_blocking(App& app, std::string area, Body body, std::function<void(CmdResult)> done) {
  std::uint64_t task_id = app.next_task_id.fetch_add(1);
  app.blocking.submit([task_id, area = std::move(area), body = std::move(body), done = std::move(done)](bool cancelled) {
    if (cancelled) {
      done(std::unexpected(AppError::internal(area + describe_cancel(task_id))));
      return;
    }
    CmdResult result;
    try {
      result = guarded_run(task_id, area, body);
    } catch (const ArgError& e) {
      std::string what = e.what();
      result = std::unexpected(AppError::internal(area + describe_panic(task_id, &what)));
    }
    done(std::move(result));
  });
}

void invoke_dispatch(App& app, const CommandTable& table, Call call) {
  const CommandEntry* entry = table.find(call.command);
  if (!entry) return answer_text(*call.responder, command_not_found_text(call.command));
  if (std::holds_alternative<OnMain>(entry->where)) return execute(app, *entry, call);
  app.tasks.submit([&app, entry, call = std::move(call)](bool cancelled) {
    if (cancelled) {
      std::uint64_t id = app.next_task_id.fetch_add(1);
      return answer(*call.responder, entry->errors, std::unexpected(AppError::internal(area_of(*entry) + describe_cancel(id))));
    }
    execute(app, *entry, call);
  });
}

}  // namespace tovrin
