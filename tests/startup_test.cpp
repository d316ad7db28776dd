/*
 * Drives the start-up sequence against a fake window that records its calls. The settings file and
 * the configuration folder have to be in place before run_setup, which loads the settings, runs
 * app_setup, joins the thread it returns and normally ends the pending wait; afterwards the tests
 * read the recorded calls, the queued files and the authorised folders. Other tests call single
 * steps directly: the background colour, the command-line filter, the restoring of grants, file
 * drops and the thread with a chosen stack size.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "fake_window_shell.hpp"
#include "lib/paths/path_auth.hpp"
#include "lib/threads/stack_thread.hpp"
#include "lib/startup/startup.hpp"
#include "services/settings/settings_file.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::FakeWindowShell;
using tovrin::test::TempDir;
using tovrin::test::TestHost;
using tovrin::test::write_bytes;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> roots(const AppState& s) {
  return allowed_root_paths(s.allowed_roots);
}

std::vector<std::string> pending(const AppState& s) {
  // The lambda returns the list by value, so the copy is made inside read and the result does not
  // refer to the guarded state.
  return s.pending_open.read([](const PendingOpen& p) { return p.paths; }).value();
}

// Runs setup as started in the current folder, waits for "grant-restore" and lets the wait for
// the page's first screen end (unless `end_wait` is false); returns what it wrote to standard error.
std::string run_setup(App& app, const std::vector<std::string>& argv, bool end_wait = true) {
  // Capturing starts before the settings are loaded, so warnings from the loader, from setup and
  // from the thread all land in the returned text.
  testing::internal::CaptureStderr();
  std::thread t = app_setup(app, load_startup_settings(app), argv, fs::current_path().string());
  // The thread changes the authorised folders, so it has to finish before a test looks at them.
  if (t.joinable()) t.join();
  // The cast is unchecked: the App must have been built on a FakeWindowShell. Ending the wait
  // triggers the show call, and doing so before the capture ends lets a failure to show appear in
  // the returned text.
  if (end_wait) static_cast<FakeWindowShell&>(app.shell).end_delays();
  return testing::internal::GetCapturedStderr();
}

// Changes the working folder for one test.
struct InFolder {
  // The working folder belongs to the whole process. The old one is stored before the change, and
  // the destructor puts it back even when an assertion leaves the test early.
  explicit InFolder(const fs::path& p) : before(fs::current_path()) { fs::current_path(p); }
  ~InFolder() { fs::current_path(before); }
  fs::path before;
};

}  // namespace

TEST(StartBackground, DarkOnlyForTheExactThemeName) {
  EXPECT_EQ(start_background(std::nullopt), kLightBackground);
  EXPECT_EQ(start_background(StartupSettings{.theme = "dark"}), kDarkBackground);
  // The name is compared exactly, so another case or a trailing blank counts as not dark.
  for (const char* theme : {"Dark", "dark ", "light", ""})
    EXPECT_EQ(start_background(StartupSettings{.theme = theme}), kLightBackground) << theme;
}

TEST(OpenPathArgs, AcceptsExistingFilesAsWrittenInOrder) {
  TempDir t;
  write_bytes(t / "a.md", "a");
  // This file exists, so "-v" can only be dropped for its leading dash and not for want of a file.
  write_bytes(t / "-v", "switch named like a file");
  write_bytes(t / "b.md", "b");
  fs::create_directory(t.path() / "folder");
  fs::create_symlink(t / "a.md", t / "link.md");
  // Relative ones are resolved against the launch's folder, not the process's.
  std::vector<std::string> argv = {"/usr/bin/tovrin", "-v", "b.md", "", t / "folder", t / "missing.md",
                                   t / "a.md", "--flag", t / "link.md", "folder"};
  // The bare "b.md" is joined to the folder passed in. The link is kept under its own name and not
  // replaced by its target, while the folders, the empty argument and the absent file disappear
  // without an error.
  EXPECT_EQ(collect_open_paths(argv, t.str()), (std::vector<std::string>{t / "b.md", t / "a.md", t / "link.md"}));
  EXPECT_TRUE(collect_open_paths({"/usr/bin/tovrin"}, t.str()).empty());
  EXPECT_FALSE(is_open_path_arg("-v"));
}

TEST(AppSetup, WithoutSettingsPaintsWhiteShowsAndQueuesCommandLineFiles) {
  TempDir t;
  write_bytes(t / "docs/a.md", "a");
  FakeWindowShell shell;
  App app(shell);
  app.config_dir_override = t / "config";
  // A leftover entry shows that setup replaces the queue and does not append to it.
  app.state.pending_open.write([](PendingOpen& p) { p.paths = {"stale"}; });

  std::string err = run_setup(app, {"tovrin", t / "docs/a.md", "-x"});

  EXPECT_EQ(err, "");
  // Both colours are set before the wait is registered, and "show" comes last because run_setup
  // ends that wait. This order keeps the window from appearing in the wrong colour.
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"window-colour #ffffffff", "view-colour #ffffffff light", "after 3000", "show"}));
  EXPECT_EQ(pending(app.state), std::vector<std::string>{t / "docs/a.md"});
  // The file's folder is authorised along with the queueing, so that the page may read what it is
  // told to open.
  EXPECT_EQ(roots(app.state), std::vector<std::string>{t / "docs"});
  EXPECT_FALSE(app.state.pending_open.read([](const PendingOpen& p) { return p.ui_ready; }).value());
}

TEST(AppSetup, ADarkThemeColoursTheWindowAndMarksThePageDarkBeforeShowing) {
  TempDir t;
  write_bytes(t / "config/settings.json", R"({"theme":"dark"})");
  FakeWindowShell shell;
  App app(shell);
  app.config_dir_override = t / "config";
  EXPECT_EQ(run_setup(app, {"tovrin"}), "");
  // The colour goes to the window and to the page view alike, and the view is also told that it is
  // dark.
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"window-colour #131416ff", "view-colour #131416ff dark", "after 3000", "show"}));
}

// The window is mapped by whichever comes first, the page's report of its first screen or the
// end of the wait; until then the page loads unseen.
TEST(AppSetup, TheWindowIsMappedOnlyOnceThePageAsksOrTheWaitEnds) {
  for (bool page_first : {true, false}) {
    SCOPED_TRACE(page_first ? "the page asks first" : "the wait ends first");
    TempDir t;
    write_bytes(t / "a.md", "a");
    FakeWindowShell shell;
    // The host is built on this same fake, so the window_show command and the end of the wait are
    // recorded in one list.
    TestHost h(shell);
    h.app->config_dir_override = t / "config";
    run_setup(*h.app, {"tovrin", t / "a.md"}, /*end_wait=*/false);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"window-colour #ffffffff", "view-colour #ffffffff light", "after 3000"}));

    if (page_first) ASSERT_TRUE(h.call("window_show").ok);
    else shell.end_delays();
    EXPECT_EQ(shell.calls.back(), "show");
    // Just one of the two triggers fires in each round, and each must be enough by itself to map
    // the window, once.
    EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), "show"), 1);
  }
}

TEST(AppSetup, NoAcceptedArgumentEmptiesTheQueueAndABareNameOpensFromTheWorkingFolder) {
  TempDir t;
  write_bytes(t / "here.md", "x");
  // Declared after the temporary directory and so destroyed before it: the process has left the
  // folder by the time the directory's destructor runs.
  InFolder cwd(t.path());
  FakeWindowShell shell;
  App app(shell);
  app.config_dir_override = t / "config";
  app.state.pending_open.write([](PendingOpen& p) { p.paths = {"stale"}; });
  run_setup(app, {"tovrin", "--automation"});
  EXPECT_TRUE(pending(app.state).empty());

  // A second run on the same App. The bare name is queued as a full path, built from the working
  // folder that run_setup passes on.
  run_setup(app, {"tovrin", "here.md"});
  EXPECT_EQ(pending(app.state), std::vector<std::string>{t / "here.md"});
  EXPECT_EQ(roots(app.state), std::vector<std::string>{t.str()});
}

TEST(AppSetup, WindowProblemsAreWarningsAndSetupGoesOn) {
  // Each row makes one step fail and lists what still happens. Without a window no call is made at
  // all. A refused window colour skips the view colour, but the wait and the show still follow. A
  // failed show is recorded too, since the fake notes the attempt.
  struct Case {
    bool has_window, fail_window, fail_view, fail_show;
    std::vector<std::string> calls;
    std::string err;
  } cases[] = {
      {false, false, false, false, {}, "[tovrin][warn] 未找到 main 窗口，跳过显示\n"},
      {true, true, false, false, {"window-colour #ffffffff", "after 3000", "show"},
       "[tovrin][warn] 设置窗口底色失败: window colour refused\n"},
      {true, false, true, false, {"window-colour #ffffffff", "view-colour #ffffffff light", "after 3000", "show"},
       "[tovrin][warn] 设置窗口底色失败: view colour refused\n"},
      {true, false, false, true, {"window-colour #ffffffff", "view-colour #ffffffff light", "after 3000", "show"},
       "[tovrin][warn] 显示主窗口失败: cannot show\n"},
  };
  for (const auto& c : cases) {
    TempDir t;
    write_bytes(t / "a.md", "a");
    FakeWindowShell shell;
    shell.has_window = c.has_window;
    shell.fail_window_colour = c.fail_window;
    shell.fail_view_colour = c.fail_view;
    shell.fail_show = c.fail_show;
    App app(shell);
    app.config_dir_override = t / "config";
    EXPECT_EQ(run_setup(app, {"tovrin", t / "a.md"}), c.err);
    EXPECT_EQ(shell.calls, c.calls);
    // Whatever the window does, the file from the command line stays queued.
    EXPECT_EQ(pending(app.state), std::vector<std::string>{t / "a.md"});
  }
}

TEST(AppSetup, PoisonedPendingLockDropsThePathsButKeepsTheirFolders) {
  TempDir t;
  write_bytes(t / "a.md", "a");
  FakeWindowShell shell;
  App app(shell);
  app.config_dir_override = t / "config";
  // An exception thrown inside the write callback passes through to the caller and leaves the lock
  // marked as poisoned.
  EXPECT_THROW(app.state.pending_open.write([](PendingOpen&) { throw std::runtime_error("poison"); }),
               std::runtime_error);
  run_setup(app, {"tovrin", t / "a.md"});
  // The folder grant does not depend on the queue's lock, so it still takes effect. Setup leaves
  // the poisoned mark as it is.
  EXPECT_EQ(roots(app.state), std::vector<std::string>{t.str()});
  EXPECT_TRUE(app.state.pending_open.is_poisoned());
}

TEST(AppSetup, RemovesThePreviewFolderAndIsQuietWhenItIsAbsent) {
  TempDir t;
  write_bytes(t / "config/preview/doc.html", "<p>");
  write_bytes(t / "config/settings.json", "{}");
  FakeWindowShell shell;
  App app(shell);
  app.config_dir_override = t / "config";
  EXPECT_EQ(run_setup(app, {"tovrin"}), "");
  EXPECT_FALSE(fs::exists(t / "config/preview"));
  EXPECT_TRUE(fs::exists(t / "config/settings.json"));
  // The first run has already removed the folder, so this one finds nothing to delete and must not
  // warn about it.
  EXPECT_EQ(run_setup(app, {"tovrin"}), "");
}

TEST(RestoreGrants, AuthorisesLastWorkspaceAndRecentFoldersCollapsingNestedOnes) {
  TempDir t;
  fs::create_directories(t.path() / "ws");
  fs::create_directories(t.path() / "notes/sub");
  AppState state;
  // Folders that no longer exist give no grant, and neither does a bare name without a folder
  // part. The remaining paths yield notes/sub and notes, and the wider folder absorbs the nested
  // one.
  restore_grants(state, StartupSettings{
                            .theme = "light",
                            .last_workspace = t / "deleted-workspace",
                            .recent_file_paths = {t / "notes/sub/a.md", t / "notes/b.md", t / "notes/c.md",
                                                  t / "gone/d.md", "bare.md"},
                        });
  EXPECT_EQ(roots(state), std::vector<std::string>{t / "notes"});

  // A further call adds to the grants already held; the earlier folder stays.
  restore_grants(state, StartupSettings{.last_workspace = t / "ws"});
  EXPECT_EQ(roots(state), (std::vector<std::string>{t / "notes", t / "ws"}));

  AppState untouched;
  restore_grants(untouched, std::nullopt);
  EXPECT_TRUE(roots(untouched).empty());
}

TEST(FileDrop, AuthorisesADroppedFolderItselfAndADroppedFilesFolder) {
  TempDir t;
  fs::create_directories(t.path() / "dropped-folder");
  write_bytes(t / "files/a.md", "a");
  AppState state;
  on_file_drop(state, {t / "dropped-folder", t / "files/a.md"});
  // The temporary directory itself is not in the list. Treating the dropped folder like a file and
  // taking its parent would have authorised everything beside it.
  EXPECT_EQ(roots(state), (std::vector<std::string>{t / "dropped-folder", t / "files"}));
}

TEST(StackThread, RunsOnAThreadWithTheAskedStackAndWaitsForIt) {
  std::size_t stack = 0;
  bool other_thread = false;
  pthread_t caller = pthread_self();
  // The lambda writes to local variables by reference, which is valid only because the call
  // returns after the thread has ended.
  auto done = run_on_thread_with_stack(8 * 1024 * 1024, [&] {
    pthread_attr_t attr;
    // Asks the running thread for its real attributes, not the values requested at creation. The
    // filled structure has to be destroyed afterwards.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    other_thread = !pthread_equal(caller, pthread_self());
  });
  ASSERT_TRUE(done.has_value());
  EXPECT_TRUE(other_thread);
  // A lower bound and not an exact match, because the system may round the size up.
  EXPECT_GE(stack, 8u * 1024 * 1024);
}
