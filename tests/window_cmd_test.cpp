// The title bar's window operations, the clipboard picture and the version: entries of the
// command table, reaching the window through the shell port.
#include <gtest/gtest.h>

#include "fake_window_shell.hpp"
#include "lib/core/window_fit.hpp"
#include "test_support.hpp"

using tovrin::Json;
using tovrin::WindowFit;
using tovrin::WindowSize;
using tovrin::fit_to_work_area;
using tovrin::test::FakeWindowShell;
using tovrin::test::TestHost;

TEST(WindowCommands, EachOperationDrivesTheWindowAndAnswersNull) {
  struct Case {
    const char* command;
    Json args;
    const char* call;
  };
  const Case cases[] = {
      {"window_show", Json::object(), "show"},
      {"window_minimize", Json::object(), "minimize"},
      {"window_toggle_maximize", Json::object(), "toggle-maximize"},
      {"window_close", Json::object(), "close"},
      {"window_destroy", Json::object(), "destroy"},
      {"window_start_dragging", Json::object(), "drag"},
      {"window_set_close_guard", {{"on", true}}, "close-guard on"},
      {"window_set_close_guard", {{"on", false}}, "close-guard off"},
      // Anything but true turns the guard off, as the page's title bar has always been answered.
      {"window_set_close_guard", Json::object(), "close-guard off"},
      {"window_set_close_guard", {{"on", "yes"}}, "close-guard off"},
  };
  for (const auto& c : cases) {
    // A fresh shell for each case, so calls holds exactly this one operation.
    FakeWindowShell shell;
    TestHost h(shell);
    auto r = h.call(c.command, c.args);
    ASSERT_TRUE(r.ok) << c.command << ": " << r.error;
    EXPECT_EQ(r.value, nullptr) << c.command;
    EXPECT_EQ(shell.calls, std::vector<std::string>{c.call}) << c.command << " " << c.args.dump();
  }
}

TEST(WindowCommands, AnswerTheWindowStateTheClipboardPictureAndTheVersion) {
  FakeWindowShell shell;
  TestHost h(shell);
  EXPECT_EQ(h.call("window_is_maximized").value, false);
  // The shell is changed after the host was built, and the next answer must follow it: the state
  // is asked for at each call, not remembered.
  shell.maximized = true;
  EXPECT_EQ(h.call("window_is_maximized").value, true);

  // No picture on the clipboard answers null, not an empty string.
  EXPECT_EQ(h.call("clipboard_image").value, nullptr);
  // The length is given because the data ends in a zero byte, which a plain literal would lose.
  // Nine bytes make exactly twelve base64 characters, so there is no padding.
  shell.clipboard = std::string("\x89PNG\r\n\x1a\n\0", 9);
  EXPECT_EQ(h.call("clipboard_image").value, "iVBORw0KGgoA");

  auto version = h.call("app_version");
  ASSERT_TRUE(version.value.is_string());
  EXPECT_EQ(version.value, TOVRIN_VERSION);
  // Questions about state leave no entry among the recorded operations.
  EXPECT_TRUE(shell.calls.empty());
}

TEST(WindowCommands, ShowingAWindowThatCannotBeShownAnswersTheShellsError) {
  FakeWindowShell shell;
  shell.fail_show = true;
  TestHost h(shell);
  auto r = h.call("window_show");
  EXPECT_FALSE(r.ok);
  // The shell's text has to survive into the reply, wherever in the error it sits.
  EXPECT_NE(r.error.dump().find("cannot show"), std::string::npos) << r.error.dump();
}

TEST(WindowFit, TheDefaultSizeNeverExceedsTheWorkArea) {
  struct Case {
    const char* name;
    WindowSize area;
    WindowFit expected;
  };
  const WindowSize wanted{1280, 820}, least{900, 600};
  // Each side is cut on its own: in 1366x740 the height drops from 820 to 740 and the width stays
  // 1280. At 800x560 the minimum shrinks too, or it would be larger than the window. An area of
  // 0x0 means unknown and changes nothing.
  for (const Case& c : std::vector<Case>{
           {"a large screen keeps the default", {2560, 1400}, {{1280, 820}, {900, 600}}},
           {"1366x768 less a panel", {1366, 740}, {{1280, 740}, {900, 600}}},
           {"a screen smaller than the smallest window", {800, 560}, {{800, 560}, {800, 560}}},
           {"an unknown area", {0, 0}, {{1280, 820}, {900, 600}}},
       }) {
    SCOPED_TRACE(c.name);
    WindowFit fit = fit_to_work_area(wanted, least, c.area);
    // Flattened to plain integers so that a mismatch prints the four numbers.
    EXPECT_EQ(std::vector<int>({fit.size.width, fit.size.height, fit.min.width, fit.min.height}),
              std::vector<int>({c.expected.size.width, c.expected.size.height, c.expected.min.width, c.expected.min.height}));
  }
}

TEST(WindowCommands, PutFormattedTextOnTheClipboard) {
  FakeWindowShell shell;
  TestHost h(shell);
  auto r = h.call("clipboard_write_text", {{"html", "<p>第一页</p>"}, {"text", "第一页"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, true);
  EXPECT_EQ(shell.calls, std::vector<std::string>{"clipboard <p>第一页</p> | 第一页"});
  // A clipboard that refuses is a normal answer of false; a missing text argument is an error
  // instead.
  shell.refuse_clipboard = true;
  EXPECT_EQ(h.call("clipboard_write_text", {{"html", "h"}, {"text", "t"}}).value, false);
  EXPECT_FALSE(h.call("clipboard_write_text", {{"html", "h"}}).ok);
}
