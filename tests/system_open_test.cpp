/*
 * Tests the recognition of executable files directly, then the open_in_system command through a
 * host. The command tests tell which check stopped a call by the error it returns, so each call is
 * set up to fail at one check only. A path has to lie under an allowed root before the later
 * checks can be reached.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/system_open_cmd.hpp"
#include "desktop_handler.hpp"
#include "lib/paths/path_auth.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::TempDir;
using tovrin::test::TestHost;
namespace fs = std::filesystem;

TEST(SystemOpen, ExecutableFilesAreRecognised) {
  TempDir t;
  tovrin::test::write_bytes(t / "notes.md", "# hi");
  tovrin::test::write_bytes(t / "run.sh", "#!/bin/sh\necho hi\n");
  fs::permissions(t / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
  // No execute bit is added here, so the file has to be recognised without it, and with a capital
  // in the extension.
  tovrin::test::write_bytes(t / "app.Desktop", "[Desktop Entry]\nExec=true\n");
  // The literal is split because a hex escape would swallow the E as another digit. With neither
  // extension nor execute bit, only the content marks this file.
  tovrin::test::write_bytes(t / "prog", std::string("\x7f" "ELF\x02\x01\x01", 7));
  fs::create_directory(t.path() / "dir");
  EXPECT_FALSE(is_executable_file(t / "notes.md"));
  EXPECT_TRUE(is_executable_file(t / "run.sh"));
  EXPECT_TRUE(is_executable_file(t / "app.Desktop"));
  EXPECT_TRUE(is_executable_file(t / "prog"));
  EXPECT_FALSE(is_executable_file(t / "dir"));  // folders open in the file manager
}

TEST(SystemOpen, ChecksComeBeforeAnyProgramStarts) {
  TempDir t;
  tovrin::test::write_bytes(t / "run.sh", "#!/bin/sh\ntouch ran\n");
  fs::permissions(t / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
  TestHost h;
  // The script exists, but its folder is not an allowed root yet.
  EXPECT_EQ(h.call("open_in_system", {{"path", t / "run.sh"}}).error["code"], "PERMISSION_DENIED");
  allow_root(h.app->state.allowed_roots, t.str());
  auto missing = h.call("open_in_system", {{"path", t / "gone.md"}});
  EXPECT_EQ(missing.error["message"], "path not found: 路径不存在: " + (t / "gone.md"));
  // The root is allowed now, so this denial comes from refuseExecutable.
  auto link = h.call("open_in_system", {{"path", t / "run.sh"}, {"refuseExecutable", true}});
  EXPECT_EQ(link.error["code"], "PERMISSION_DENIED");
  EXPECT_FALSE(fs::exists(t / "ran"));
}

// A machine with no program for a file's type says so (UNSUPPORTED, the type named) and starts
// nothing; a type with a program set is handed over.
TEST(SystemOpen, AFileTypeWithoutAProgramIsSaidSo) {
  tovrin::test::FakeDesktopHandler desktop({"inode/directory"});
  TempDir t;
  tovrin::test::write_bytes(t / "data.bin", std::string("\x01\x02\x03\x00\xff", 5));
  fs::create_directory(t.path() / "folder");
  TestHost h;
  allow_root(h.app->state.allowed_roots, t.str());
  auto refused = h.call("open_in_system", {{"path", t / "data.bin"}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error["code"], "UNSUPPORTED");
  EXPECT_NE(refused.error["message"].get<std::string>().find("没有为此类文件"), std::string::npos) << refused.error;
  auto folder = h.call("open_in_system", {{"path", t / "folder"}});
  ASSERT_TRUE(folder.ok) << folder.error;
  // One recorded call after two requests: the folder was handed over and the refused file left no
  // record.
  EXPECT_EQ(desktop.calls(1).size(), 1u);
}
