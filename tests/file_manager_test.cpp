/*
 * Checks how an entry is shown in the desktop's file manager, first through the platform function
 * and then through the reveal_in_explorer command. A private session bus stands in for the user's
 * own and records the URIs it is asked to show; without a dbus-daemon the tests are skipped.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>

#include "desktop_handler.hpp"
#include "lib/paths/path_auth.hpp"
#include "platform/file_manager.hpp"
#include "session_bus.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::PrivateSessionBus;
using tovrin::test::TempDir;

namespace {

// The path must be absolute, or GLib returns null. The URI is GLib's allocation, so it is copied
// and then freed.
std::string file_uri(const std::string& path) {
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri;
  g_free(uri);
  return out;
}

}  // namespace

TEST(FileManagerReveal, AsksTheFileManagerToShowTheItem) {
  auto bus = PrivateSessionBus::start();
  if (!bus) GTEST_SKIP() << "no dbus-daemon to run a private session bus";
  bus->serve_file_manager();
  TempDir t;
  // Unescaped, the # would start a fragment and cut the name short.
  std::string file = t / "a b#&.md";
  tovrin::test::write_bytes(file, "x");
  ASSERT_TRUE(platform::reveal_in_file_manager(file));
  EXPECT_EQ(bus->shown(), (std::vector<std::vector<std::string>>{{file_uri(file)}}));
}

TEST(FileManagerReveal, WithoutAFileManagerOpensTheFolder) {
  auto bus = PrivateSessionBus::start();
  if (!bus) GTEST_SKIP() << "no dbus-daemon to run a private session bus";
  // No file manager is served on this bus, so the folder must go to the handler for
  // inode/directory.
  tovrin::test::FakeDesktopHandler desktop({"inode/directory"});
  TempDir t;
  std::string file = t / "note.md";
  tovrin::test::write_bytes(file, "x");
  ASSERT_TRUE(platform::reveal_in_file_manager(file));
  EXPECT_EQ(desktop.calls(1), std::vector<std::string>{t.str() + "|"});
}

TEST(RevealInExplorer, ChecksThePathThenShowsTheEntry) {
  auto bus = PrivateSessionBus::start();
  if (!bus) GTEST_SKIP() << "no dbus-daemon to run a private session bus";
  bus->serve_file_manager();
  TempDir t;
  tovrin::test::write_bytes(t / "ws/note.md", "x");
  tovrin::test::TestHost h;
  EXPECT_EQ(h.call("reveal_in_explorer", {{"path", t / "ws/note.md"}}).error["code"], "PERMISSION_DENIED");
  allow_root(h.app->state.allowed_roots, t / "ws");
  EXPECT_EQ(h.call("reveal_in_explorer", {{"path", t / "ws/gone.md"}}).error,
            (Json{{"code", "NOT_FOUND"}, {"message", "path not found: 路径不存在: " + (t / "ws/gone.md")}}));
  // Neither refusal may have reached the file manager.
  EXPECT_TRUE(bus->shown().empty());
  // The doubled slash and the "." must be gone from the URI that is shown.
  auto shown = h.call("reveal_in_explorer", {{"path", t.str() + "//ws/./note.md"}});
  ASSERT_TRUE(shown.ok) << shown.error;
  EXPECT_EQ(bus->shown(), (std::vector<std::vector<std::string>>{{file_uri(t / "ws/note.md")}}));
}
