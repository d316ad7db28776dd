#include <gtest/gtest.h>

#include <gio/gio.h>

#include "desktop_handler.hpp"
#include "platform/file_manager.hpp"
#include "session_bus.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::PrivateSessionBus;
using tovrin::test::TempDir;

namespace {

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
  std::string file = t / "a b#&.md";
  tovrin::test::write_bytes(file, "x");
  ASSERT_TRUE(platform::reveal_in_file_manager(file));
  EXPECT_EQ(bus->shown(), (std::vector<std::vector<std::string>>{{file_uri(file)}}));
}

TEST(FileManagerReveal, WithoutAFileManagerOpensTheFolder) {
  auto bus = PrivateSessionBus::start();
  if (!bus) GTEST_SKIP() << "no dbus-daemon to run a private session bus";
  tovrin::test::FakeDesktopHandler desktop({"inode/directory"});
  TempDir t;
  std::string file = t / "note.md";
  tovrin::test::write_bytes(file, "x");
  ASSERT_TRUE(platform::reveal_in_file_manager(file));
  EXPECT_EQ(desktop.calls(1), std::vector<std::string>{t.str() + "|"});
}
