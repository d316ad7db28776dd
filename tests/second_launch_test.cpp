/*
 * Feeds on_second_instance the argument list and working folder of a later launch, using an App on
 * a fake window shell. Accepted files go one of two ways: before ui_ready is set they join
 * pending_open.paths, afterwards they leave as one open-file-args event. The tests put that state
 * in place first, make the call, then compare the shell's recorded calls and events, the pending
 * paths and the allowed roots.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fake_window_shell.hpp"
#include "lib/paths/path_auth.hpp"
#include "lib/startup/second_launch.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::FakeWindowShell;
using tovrin::test::TempDir;
using tovrin::test::write_bytes;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> pending(const AppState& s) {
  return s.pending_open.read([](const PendingOpen& p) { return p.paths; }).value();
}

void mark_ready(AppState& s) {
  s.pending_open.write([](PendingOpen& p) { p.ui_ready = true; });
}

}  // namespace

TEST(ResolveAgainst, JoinsOnlyRelativeArguments) {
  EXPECT_EQ(resolve_against("a.md", "/home/u"), "/home/u/a.md");
  EXPECT_EQ(resolve_against("sub/a.md", "/"), "/sub/a.md");
  EXPECT_EQ(resolve_against("/abs.md", "/home/u"), "/abs.md");
  // A leading dash keeps an argument from being joined, and an empty folder leaves even a relative
  // one as it was.
  EXPECT_EQ(resolve_against("-v", "/home/u"), "-v");
  EXPECT_EQ(resolve_against("a.md", ""), "a.md");
}

TEST(SecondLaunch, BeforeThePageIsReadyFilesQueueAfterTheStartUpFiles) {
  TempDir t;
  write_bytes(t / "a.md", "a");
  write_bytes(t / "b.md", "b");
  FakeWindowShell shell;
  App app(shell);
  app.state.pending_open.write([](PendingOpen& p) { p.paths = {"/start.md"}; });

  on_second_instance(app, {"tovrin", t / "a.md", t / "b.md"}, "/");

  EXPECT_EQ(shell.calls, std::vector<std::string>{"present"});
  EXPECT_EQ(pending(app.state), (std::vector<std::string>{"/start.md", t / "a.md", t / "b.md"}));
  EXPECT_TRUE(shell.events.empty());
  // Both files sit in the same folder, which is listed once.
  EXPECT_EQ(allowed_root_paths(app.state.allowed_roots), std::vector<std::string>{t.str()});
}

TEST(SecondLaunch, OnceReadyFilesGoToThePageAsOneEvent) {
  TempDir t;
  write_bytes(t / "a.md", "a");
  write_bytes(t / "b.md", "b");
  FakeWindowShell shell;
  App app(shell);
  mark_ready(app.state);

  on_second_instance(app, {"tovrin", t / "b.md", t / "a.md"}, "/");

  ASSERT_EQ(shell.events.size(), 1u);
  EXPECT_EQ(shell.events[0].first, "open-file-args");
  EXPECT_EQ(shell.events[0].second, Json::array({t / "b.md", t / "a.md"}));
  EXPECT_TRUE(pending(app.state).empty());
}

TEST(SecondLaunch, RelativeArgumentsResolveAgainstTheForwardedFolder) {
  TempDir launch_dir;
  TempDir our_dir;
  write_bytes(launch_dir / "note.md", "theirs");
  write_bytes(our_dir / "note.md", "ours: must not be opened");
  fs::path before = fs::current_path();
  fs::current_path(our_dir.path());
  FakeWindowShell shell;
  App app(shell);
  mark_ready(app.state);

  on_second_instance(app, {"tovrin", "note.md"}, launch_dir.str());
  // Restored ahead of the ASSERT, since a failed one leaves the test at once and would strand
  // later tests in the temporary folder.
  fs::current_path(before);

  ASSERT_EQ(shell.events.size(), 1u);
  EXPECT_EQ(shell.events[0].second, Json::array({launch_dir / "note.md"}));
}

TEST(SecondLaunch, NothingAcceptedOnlyBringsTheWindowForward) {
  TempDir t;
  fs::create_directories(t.path() / "folder");
  // A file named -v really exists in the forwarded folder, so it is the dash, not a missing file,
  // that gets the argument turned down.
  write_bytes(t / "-v", "x");
  FakeWindowShell shell;
  App app(shell);
  mark_ready(app.state);
  on_second_instance(app, {"tovrin"}, t.str());
  on_second_instance(app, {"tovrin", "-v", t / "folder"}, t.str());
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"present", "present"}));
  EXPECT_TRUE(shell.events.empty());
  EXPECT_TRUE(allowed_root_paths(app.state.allowed_roots).empty());
}

TEST(SecondLaunch, PoisonedLockSendsAtOnceAndNoWindowDropsAfterReady) {
  TempDir t;
  write_bytes(t / "a.md", "a");
  {
    FakeWindowShell shell;
    App app(shell);
    // The throw inside the write poisons the lock. ui_ready was never set, yet the file is
    // expected as an event.
    EXPECT_THROW(app.state.pending_open.write([](PendingOpen&) { throw std::runtime_error("poison"); }),
                 std::runtime_error);
    on_second_instance(app, {"tovrin", t / "a.md"}, "/");
    ASSERT_EQ(shell.events.size(), 1u);
  }
  {
    FakeWindowShell shell;
    shell.has_window = false;
    App app(shell);
    mark_ready(app.state);
    on_second_instance(app, {"tovrin", t / "a.md"}, "/");
    EXPECT_TRUE(shell.events.empty());
    // The folder is allowed even though there was no window to take the event.
    EXPECT_EQ(allowed_root_paths(app.state.allowed_roots), std::vector<std::string>{t.str()});
  }
}
