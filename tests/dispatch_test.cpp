/*
 * Checks how a command call travels from its name and JSON arguments to a reply: lookup in the
 * table, decoding, running on the pool or as a task, and turning failures into error JSON. Most
 * dispatch tests use a table of probe commands in place of the real one, so that each argument
 * type and each way to fail can be set off at will. Error kinds and their texts are tested
 * directly, without a host. The last tests cover two real commands and the shared state one of
 * them reads.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "commands/app_cmd.hpp"
#include "commands/command_table.hpp"
#include "lib/core/dispatch.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::Reply;
using tovrin::test::TestHost;

namespace {

// A table of probe commands that exercise each argument type and way of running.
CommandTable probe_table() {
  // A pool command has two stages. The outer function decodes the arguments and may refuse them,
  // and the function it returns does the work later on a pool thread. A task command does both in
  // one call.
  auto t = CommandTable::build({
      {"echo_types", OnPool{"IO 线程异常: ", [](App&, const Args& a) -> std::expected<Body, AppError> {
                              // The order of these reads decides which bad argument is reported,
                              // since the first failure ends the decoding.
                              std::string path = a.string("path");
                              std::uint32_t width = a.u32("width");
                              auto depth = a.opt_u64("maxDepth");
                              auto flag = a.opt_bool("flag");
                              // The values are captured by copy, because the body runs after this
                              // function has returned and its locals are gone.
                              return [=]() -> CmdResult {
                                Json j = Json::object();
                                j["path"] = path;
                                j["width"] = width;
                                // An optional argument that is absent and one given as null both
                                // show up as null in the answer.
                                j["maxDepth"] = depth ? Json(*depth) : Json(nullptr);
                                j["flag"] = flag ? Json(*flag) : Json(nullptr);
                                return j;
                              };
                            }}},
      {"throws_in_pool", OnPool{"IO 线程异常: ", [](App&, const Args&) -> std::expected<Body, AppError> {
                                  return []() -> CmdResult { throw std::runtime_error("disk \"gone\"\nbad"); };
                                }}},
      {"throws_unknown", OnPool{"探测线程异常: ", [](App&, const Args&) -> std::expected<Body, AppError> {
                                  // An int carries no message, unlike an exception derived from
                                  // `std::exception`, so this covers the failure that has no text
                                  // to report.
                                  return []() -> CmdResult { throw 42; };
                                }}},
      {"bare_fail",
       OnPool{"", [](App&, const Args&) -> std::expected<Body, AppError> {
                return []() -> CmdResult { throw std::runtime_error("fonts"); };
              }},
       ErrorReply::BareText},
      {"task_error", OnTask{[](App&, const Args& a) -> CmdResult {
         a.string("url");
         return std::unexpected(AppError::cancelled());
       }}},
      {"streams", OnPool{"", [](App&, const Args& a) -> std::expected<Body, AppError> {
                           // The channel is taken from the arguments while they are at hand, and
                           // the body keeps its own copy to send through.
                           Channel ch = a.channel("onHit");
                           return [ch]() -> CmdResult {
                             for (int i = 0; i < 3; ++i) ch.send(Json(i));
                             return Json(3);
                           };
                         }}},
      {"bytes", OnTask{[](App&, const Args& a) -> CmdResult { return Json(a.bytes("data").size()); }}},
  });
  // A mistake in the probe table stops the test with the reason given by `build`, instead of
  // surfacing later as a command not found.
  if (!t) throw std::logic_error(t.error());
  return std::move(*t);
}

const CommandTable& probes() {
  // Built on first use and then shared. It lives until the program ends, so hosts can be given its
  // address.
  static const CommandTable t = probe_table();
  return t;
}

}  // namespace

TEST(Dispatch, UnknownAndWrongCaseNamesAreNotFound) {
  TestHost h;
  for (const char* name : {"no_such_command", "READ_FILE", "Take_pending_open_args"}) {
    Reply r = h.call(name);
    EXPECT_FALSE(r.ok);
    // Names match exactly, case included. This error is a plain string, not an object with a code.
    EXPECT_EQ(r.error, Json(std::string("Command ") + name + " not found"));
  }
}

// Building is all or nothing: one bad entry yields an error in place of a table. A name counts as
// taken even when the second entry runs in another way, as the `OnMain` and `OnTask` pair shows.
TEST(CommandTable, RefusesDuplicateNamesAndEntriesWithoutWork) {
  auto noop = [](App&, const Args&) -> CmdResult { return Json(nullptr); };
  struct Case {
    const char* what;
    std::vector<CommandEntry> entries;
    std::string error;  // empty: the table builds
  };
  std::vector<Case> cases;
  cases.push_back({"distinct names", {{"a", OnMain{noop}}, {"b", OnTask{noop}}}, ""});
  cases.push_back({"one name twice", {{"a", OnMain{noop}}, {"a", OnTask{noop}}}, "command a is registered twice"});
  cases.push_back({"no name", {{"", OnMain{noop}}}, "a command entry without a name"});
  cases.push_back({"empty run", {{"a", OnTask{nullptr}}}, "command a has nothing to run"});
  cases.push_back({"empty prepare", {{"a", OnPool{"x: ", nullptr}}}, "command a has nothing to run"});
  for (auto& c : cases) {
    // The entries are moved into `build`, so each case can be used only once.
    auto built = CommandTable::build(std::move(c.entries));
    if (c.error.empty()) EXPECT_TRUE(built.has_value()) << c.what;
    else EXPECT_EQ(built.error(), c.error) << c.what;
  }
  // The host's own entries must meet the same rules. A command name registered twice anywhere in
  // them is reported here by name.
  auto real = CommandTable::build(all_command_entries());
  EXPECT_TRUE(real.has_value()) << real.error();
}

// The rows pin the full error texts, which name the argument, the command and the type expected.
// Unknown keys are ignored, and null is accepted for optional arguments but refused for required
// ones. A wrong type and a number out of range are worded differently: 1.5 is an invalid type for
// u32, while -1 is an invalid value.
TEST(Dispatch, ArgumentDecodingTable) {
  TestHost h;
  struct Case {
    Json args;
    std::string error;  // empty: accepted
  } cases[] = {
      {{{"path", "a"}, {"width", 3}}, ""},
      {{{"path", "a"}, {"width", 3}, {"unknown", 1}, {"maxDepth", nullptr}, {"flag", nullptr}}, ""},
      {Json::object(), "invalid args `path` for command `echo_types`: command echo_types missing required key path"},
      {{{"width", 3}}, "invalid args `path` for command `echo_types`: command echo_types missing required key path"},
      {{{"path", nullptr}, {"width", 3}}, "invalid args `path` for command `echo_types`: invalid type: null, expected a string"},
      {{{"path", 5}, {"width", 3}}, "invalid args `path` for command `echo_types`: invalid type: integer `5`, expected a string"},
      {{{"path", "a"}}, "invalid args `width` for command `echo_types`: command echo_types missing required key width"},
      {{{"path", "a"}, {"width", -1}}, "invalid args `width` for command `echo_types`: invalid value: integer `-1`, expected u32"},
      {{{"path", "a"}, {"width", 1.5}}, "invalid args `width` for command `echo_types`: invalid type: floating point `1.5`, expected u32"},
      {{{"path", "a"}, {"width", 4294967296LL}}, "invalid args `width` for command `echo_types`: invalid value: integer `4294967296`, expected u32"},
      {{{"path", "a"}, {"width", "3"}}, "invalid args `width` for command `echo_types`: invalid type: string \"3\", expected u32"},
      {{{"path", "a"}, {"width", 3}, {"maxDepth", -2}}, "invalid args `maxDepth` for command `echo_types`: invalid value: integer `-2`, expected u64"},
      {{{"path", "a"}, {"width", 3}, {"flag", "yes"}}, "invalid args `flag` for command `echo_types`: invalid type: string \"yes\", expected a boolean"},
      // Keys are read in table order: the first bad key is the one reported.
      {{{"path", 1}, {"width", -1}}, "invalid args `path` for command `echo_types`: invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    Reply r = h.call("echo_types", c.args, &probes());
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok) << c.args.dump() << " -> " << r.error.dump();
    } else {
      EXPECT_FALSE(r.ok) << c.args.dump();
      EXPECT_EQ(r.error, Json(c.error)) << c.args.dump();
    }
  }
  // 4294967295 is the largest u32 and must pass unchanged. The table above refuses the next
  // number, 4294967296.
  Reply ok = h.call("echo_types", {{"path", "p"}, {"width", 4294967295LL}, {"maxDepth", 7}, {"flag", true}}, &probes());
  ASSERT_TRUE(ok.ok);
  // The exact text is compared, so the keys must also come out in the order the probe set them.
  EXPECT_EQ(ok.value.dump(), R"({"path":"p","width":4294967295,"maxDepth":7,"flag":true})");
}

TEST(Dispatch, ByteArraysRefuseValuesOutsideAByte) {
  TestHost h;
  // The answer is the number of bytes decoded, and 0 and 255 are the two ends of the accepted
  // range.
  EXPECT_EQ(h.call("bytes", {{"data", {0, 255, 7}}}, &probes()).value, Json(3));
  Reply r = h.call("bytes", {{"data", {0, 256}}}, &probes());
  EXPECT_EQ(r.error, Json("invalid args `data` for command `bytes`: invalid value: integer `256`, expected u8"));
}

TEST(Dispatch, BodiesThatDieBecomeInternalWithTheAreaText) {
  TestHost h;
  Reply r = h.call("throws_in_pool", Json::object(), &probes());
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error["code"], "INTERNAL");
  // The text holds a task number that is not fixed, so only what comes before and after it is
  // compared.
  std::string msg = r.error["message"];
  EXPECT_TRUE(msg.starts_with("internal error: IO 线程异常: task ")) << msg;
  // The thrown text appears quoted and escaped: its quotes and its line break show as backslash
  // sequences, which keeps the message on one line.
  EXPECT_TRUE(msg.ends_with(" panicked with message \"disk \\\"gone\\\"\\nbad\"")) << msg;

  Reply u = h.call("throws_unknown", Json::object(), &probes());
  std::string umsg = u.error["message"];
  EXPECT_TRUE(umsg.starts_with("internal error: 探测线程异常: task ")) << umsg;
  EXPECT_TRUE(umsg.ends_with(" panicked")) << umsg;

  Reply b = h.call("bare_fail", Json::object(), &probes());
  // With `BareText` the error is the message alone, without code or object. The area text of this
  // probe is empty, so the message starts directly with "task ".
  ASSERT_TRUE(b.error.is_string());
  EXPECT_TRUE(b.error.get<std::string>().starts_with("task ")) << b.error;

  // The host keeps serving after a failure.
  EXPECT_TRUE(h.call("echo_types", {{"path", "a"}, {"width", 1}}, &probes()).ok);
}

TEST(Dispatch, TaskErrorsAndChannelsReachTheCaller) {
  TestHost h;
  Reply c = h.call("task_error", {{"url", "x"}}, &probes());
  EXPECT_EQ(c.error.dump(), R"({"code":"CANCELLED","message":"operation cancelled"})");
  // A channel argument is an object whose `__tvChannel` member holds its number. The three values
  // sent are collected in order, apart from the final value of the reply.
  Reply s = h.call("streams", {{"onHit", {{"__tvChannel", 9}}}}, &probes());
  EXPECT_EQ(s.value, Json(3));
  EXPECT_EQ(s.channel, (std::vector<Json>{0, 1, 2}));
}

TEST(Dispatch, CancelledBlockingWorkIsDescribed) {
  TestHost h;
  // Empty until the callback of the second job runs. This tells a job that was never answered from
  // one answered with an error.
  std::optional<CmdResult> seen;
  // Outlives the pool and the releasing thread: when the first job was cancelled before it ran,
  // the pool's shutdown does not wait for the release.
  std::atomic<bool> release{false};
  std::thread releaser;
  {
    // A pool of one thread, held busy, then destroyed: the queued job is dropped unrun.
    App small(h.shell, HostFolders{}, 1, 1);
    // This job holds the only pool thread until `release` is set, so the second job has to wait in
    // the queue.
    run_blocking(small, "IO 线程异常: ", [&]() -> CmdResult {
      while (!release.load()) std::this_thread::yield();
      return Json(1);
    }, [](CmdResult) {});
    run_blocking(small, "IO 线程异常: ", []() -> CmdResult { return Json(2); },
                 [&](CmdResult r) { seen = std::move(r); });
    // The release comes from another thread because this one goes straight into the destructor of
    // `small`, which could otherwise wait for a job that never ends.
    releaser = std::thread([&] { release.store(true); });
    // ~App stops the pool; the second job may have run or been cancelled.
  }
  releaser.join();
  // Run or cancelled, the second job must have been answered by the time the pool is gone. Which
  // of the two happens depends on timing, so both are accepted below.
  ASSERT_TRUE(seen.has_value());
  if (!*seen) {
    std::string m = seen->error().message;
    EXPECT_TRUE(m.starts_with("IO 线程异常: task ") && m.ends_with(" was cancelled")) << m;
  } else {
    EXPECT_EQ(**seen, Json(2));
  }
}

// Each kind has a code for programs and a fixed English start for its message. `cancelled` is the
// only one here without a detail of its own.
TEST(AppError, DisplayTextsAndJsonForm) {
  struct Case {
    AppError e;
    const char* json;
  } cases[] = {
      {AppError::not_found("x"), R"({"code":"NOT_FOUND","message":"path not found: x"})"},
      {AppError::permission_denied("x"), R"({"code":"PERMISSION_DENIED","message":"permission denied: x"})"},
      {AppError::io("x"), R"({"code":"IO_ERROR","message":"io error: x"})"},
      {AppError::encoding("x"), R"({"code":"ENCODING_ERROR","message":"encoding error: x"})"},
      {AppError::invalid_arg("x"), R"({"code":"INVALID_ARG","message":"invalid argument: x"})"},
      {AppError::conflict("x"), R"({"code":"CONFLICT","message":"name conflict: x"})"},
      {AppError::cancelled(), R"({"code":"CANCELLED","message":"operation cancelled"})"},
      {AppError::unsupported("x"), R"({"code":"UNSUPPORTED","message":"unsupported operation: x"})"},
      {AppError::internal("x"), R"({"code":"INTERNAL","message":"internal error: x"})"},
  };
  // Comparing the dumped text also fixes the order of the keys, with the code before the message.
  for (const auto& c : cases) EXPECT_EQ(app_error_to_json(c.e).dump(), c.json);
}

TEST(AppError, FromErrnoMapsKindsAndAppendsTheCode) {
  EXPECT_EQ(app_error_from_io(ENOENT).kind, ErrorKind::NotFound);
  // ENOTDIR means that a part of the path is not a folder, so what was asked for cannot exist. It
  // counts as not found, like ENOENT.
  EXPECT_EQ(app_error_from_io(ENOTDIR).kind, ErrorKind::NotFound);
  EXPECT_EQ(app_error_from_io(EACCES).kind, ErrorKind::PermissionDenied);
  EXPECT_EQ(app_error_from_io(EPERM).kind, ErrorKind::PermissionDenied);
  EXPECT_EQ(app_error_from_io(ENOSPC).kind, ErrorKind::Io);
  // The stored message is only the system text and the number. The start that belongs to the kind
  // is added when the error is shown or turned into JSON.
  EXPECT_EQ(app_error_from_io(EACCES).message, "Permission denied (os error 13)");
  EXPECT_EQ(app_error_from_io(ENOENT).message, "No such file or directory (os error 2)");
}

TEST(AppCommands, TakePendingOpenArgsOnceAndPoisoned) {
  TestHost h;
  h.app->state.pending_open.write([](PendingOpen& p) { p.paths = {"b.md", "/x/a.md"}; });
  Reply first = h.call("take_pending_open_args");
  EXPECT_EQ(first.value, Json({"b.md", "/x/a.md"}));
  // Taking the paths also marks the page as ready. The second call below gets an empty list,
  // because the first one emptied the store.
  EXPECT_TRUE(h.app->state.pending_open.read([](const PendingOpen& p) { return p.ui_ready; }).value());
  EXPECT_EQ(h.call("take_pending_open_args").value, Json::array());

  TestHost poisoned;
  // The exception leaves `write` and poisons the state. The command must then still answer with an
  // empty list, not an error.
  EXPECT_ANY_THROW(poisoned.app->state.pending_open.write([](PendingOpen&) { throw std::runtime_error("x"); }));
  EXPECT_EQ(poisoned.call("take_pending_open_args").value, Json::array());
}

TEST(AppCommands, WorkspaceParentPrefersDocumentsThenHome) {
  // With both folders known, the documents folder wins. Home is used only without it, and with
  // neither there is no suggestion.
  EXPECT_EQ(choose_workspace_parent("/h/Documents", "/h"), "/h/Documents");
  EXPECT_EQ(choose_workspace_parent(std::nullopt, "/h"), "/h");
  EXPECT_EQ(choose_workspace_parent(std::nullopt, std::nullopt), std::nullopt);
  TestHost h;
  Reply r = h.call("default_workspace_parent");
  ASSERT_TRUE(r.ok);
  // The real answer depends on the machine the test runs on, so only its type is checked.
  EXPECT_TRUE(r.value.is_string() || r.value.is_null());
}
