#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <glib.h>

#include <filesystem>

#include "lib/path_auth.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::read_bytes;
using tovrin::test::TempDir;
using tovrin::test::TestHost;
using tovrin::test::write_bytes;
namespace fs = std::filesystem;

namespace {

Json error(const char* code, const std::string& message) { return Json{{"code", code}, {"message", message}}; }

// A workspace folder "ws" in a fresh temporary folder, authorised in a fresh host.
struct Workspace {
  TempDir t;
  TestHost h;
  std::string ws = t / "ws";
  Workspace() {
    fs::create_directory(ws);
    allow_root(h.app->state, ws);
  }
  std::string operator/(const std::string& name) const { return ws + "/" + name; }
};

// A tmpfs mounted for one test (needs root); unmounted at the end.
class Tmpfs {
 public:
  Tmpfs(const std::string& dir, const std::string& options) : dir_(dir) {
    fs::create_directories(dir);
    mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~Tmpfs() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

}  // namespace

TEST(CreateEntry, FilesAndFoldersWithTheirNodes) {
  Workspace w;
  auto file = w.h.call("create_entry", {{"parent", w.ws}, {"name", " lead.md"}, {"kind", "file"}});
  ASSERT_TRUE(file.ok) << file.error;
  EXPECT_EQ(file.value["name"], " lead.md");
  EXPECT_EQ(file.value["path"], w / " lead.md");
  EXPECT_EQ(file.value["kind"], "file");
  EXPECT_EQ(file.value["children"], nullptr);
  EXPECT_EQ(file.value["size"], 0);
  EXPECT_TRUE(file.value["mtimeMs"].is_number());
  EXPECT_TRUE(fs::is_regular_file(w / " lead.md"));  // the leading space stays

  auto dir = w.h.call("create_entry", {{"parent", w.ws}, {"name", "docs"}, {"kind", "dir"}});
  ASSERT_TRUE(dir.ok) << dir.error;
  EXPECT_EQ(dir.value["children"], Json::array());
  EXPECT_EQ(dir.value["size"], nullptr);
  EXPECT_TRUE(dir.value["mtimeMs"].is_number());
  EXPECT_TRUE(fs::is_directory(w / "docs"));
}

TEST(CreateEntry, ChecksInTheirOrder) {
  Workspace w;
  fs::create_directory(w / "docs");
  auto call = [&](const std::string& parent, const std::string& name, const char* kind = "file") {
    return w.h.call("create_entry", {{"parent", parent}, {"name", name}, {"kind", kind}}).error;
  };
  EXPECT_EQ(call(w.t / "elsewhere", "con"), error("PERMISSION_DENIED", "permission denied: 路径未授权（请先打开所在目录或工作区）: " + (w.t / "elsewhere")));
  EXPECT_EQ(call(w.ws, "con"), error("INVALID_ARG", "invalid argument: 名称是 Windows 保留设备名，禁止使用: con"));
  EXPECT_EQ(call(w / "gone", "a.md"), error("NOT_FOUND", "path not found: 父目录不存在: " + (w / "gone")));
  EXPECT_EQ(call(w.ws, "docs"), error("CONFLICT", "name conflict: 已存在同名条目: docs"));
  EXPECT_EQ(call(w.ws, "x", "folder"),
            "invalid args `kind` for command `create_entry`: unknown variant `folder`, expected `dir` or `file`");
}

TEST(CreateWorkspace, AnyFolderAndTheNewOneIsAuthorised) {
  TempDir t;
  fs::create_directory(t.path() / "parent");
  TestHost h;
  auto made = h.call("create_workspace", {{"parent", t / "parent"}, {"name", "notes"}});
  ASSERT_TRUE(made.ok) << made.error;
  EXPECT_EQ(made.value, t / "parent/notes");
  EXPECT_TRUE(fs::is_directory(t / "parent/notes"));
  EXPECT_TRUE(h.call("create_entry", {{"parent", t / "parent/notes"}, {"name", "a.md"}, {"kind", "file"}}).ok);
  EXPECT_EQ(h.call("create_entry", {{"parent", t / "parent"}, {"name", "b.md"}, {"kind", "file"}}).error["code"],
            "PERMISSION_DENIED");
  EXPECT_EQ(h.call("create_workspace", {{"parent", t / "parent"}, {"name", "notes"}}).error["code"], "CONFLICT");
  EXPECT_EQ(h.call("create_workspace", {{"parent", t / "none"}, {"name", "n"}}).error,
            error("NOT_FOUND", "path not found: 父目录不存在: " + (t / "none")));
}

TEST(RenameEntry, RenamesTheEntryItselfAndNeverReplaces) {
  Workspace w;
  write_bytes(w / "a.md", "a");
  write_bytes(w / "b.md", "b");
  fs::create_symlink(w / "a.md", w / "link.md");
  auto call = [&](const std::string& path, const std::string& name) {
    return w.h.call("rename_entry", {{"path", path}, {"newName", name}});
  };
  EXPECT_EQ(call(w / "a.md", "a.md").error, error("CONFLICT", "name conflict: 已存在同名条目: a.md"));
  EXPECT_EQ(call(w / "a.md", "b.md").error, error("CONFLICT", "name conflict: 已存在同名条目: b.md"));
  EXPECT_EQ(call(w / "a.md", "bad.").error["code"], "INVALID_ARG");
  EXPECT_EQ(call(w / "gone.md", "c.md").error, error("NOT_FOUND", "path not found: 条目不存在: " + (w / "gone.md")));
  EXPECT_EQ(read_bytes(w / "b.md"), "b");

  auto renamed = call(w / "a.md", "A.md");  // names are case-sensitive here
  ASSERT_TRUE(renamed.ok) << renamed.error;
  EXPECT_EQ(renamed.value, (Json{{"name", "A.md"}, {"path", w / "A.md"}, {"kind", "file"}, {"children", nullptr},
                                 {"size", 1}, {"mtimeMs", renamed.value["mtimeMs"]}}));
  // A link is renamed as a link; its target keeps its name.
  ASSERT_TRUE(call(w / "link.md", "link2.md").ok);
  EXPECT_TRUE(fs::is_symlink(w / "link2.md"));
  EXPECT_TRUE(fs::exists(w / "A.md"));
}

TEST(MoveEntry, Checks) {
  Workspace w;
  write_bytes(w / "a/b/c.md", "c");
  write_bytes(w / "x/c.md", "other");
  write_bytes(w / "file.md", "f");
  auto move = [&](const std::string& path, const std::string& target) {
    return w.h.call("move_entry", {{"path", path}, {"targetDir", target}});
  };
  const Json inside = error("INVALID_ARG", "invalid argument: 不能把条目移动到它自己或它的子目录里");
  EXPECT_EQ(move(w / "a", w / "a").error, inside);
  EXPECT_EQ(move(w / "a", w / "a/b").error, inside);
  EXPECT_EQ(move(w / "a", w.ws + "//a/./b/").error, inside);
  EXPECT_EQ(move(w / "gone", w / "x").error, error("NOT_FOUND", "path not found: 条目不存在: " + (w / "gone")));
  EXPECT_EQ(move(w / "a", w / "nope").error, error("NOT_FOUND", "path not found: 目标目录不存在: " + (w / "nope")));
  EXPECT_EQ(move(w / "a", w / "file.md").error["code"], "NOT_FOUND");
  EXPECT_EQ(move(w / "a/b/c.md", w / "x").error, error("CONFLICT", "name conflict: 目标目录里已存在同名条目: c.md"));
  EXPECT_EQ(move(w / "a", w.t / "outside").error["code"], "PERMISSION_DENIED");

  // Into the folder that holds it: nothing moves, the answer is its node.
  auto same = move(w / "a/b", w / "a");
  ASSERT_TRUE(same.ok) << same.error;
  EXPECT_EQ(same.value["path"], w / "a/b");
  EXPECT_EQ(same.value["children"], Json::array());
  EXPECT_TRUE(fs::exists(w / "a/b/c.md"));
  EXPECT_EQ(read_bytes(w / "x/c.md"), "other");
}

TEST(MoveEntry, MovesFoldersAndLinksAsThemselves) {
  Workspace w;
  write_bytes(w / "a/b/c.md", "c");
  write_bytes(w.t / "outside/t.md", "t");
  fs::create_symlink(w.t / "outside", w / "link");
  fs::create_directory(w / "x");
  auto moved = w.h.call("move_entry", {{"path", w / "a"}, {"targetDir", w / "x"}});
  ASSERT_TRUE(moved.ok) << moved.error;
  EXPECT_EQ(moved.value["path"], w / "x/a");
  EXPECT_EQ(moved.value["kind"], "dir");
  EXPECT_EQ(read_bytes(w / "x/a/b/c.md"), "c");
  EXPECT_FALSE(fs::exists(w / "a"));
  ASSERT_TRUE(w.h.call("move_entry", {{"path", w / "link"}, {"targetDir", w / "x"}}).ok);
  EXPECT_TRUE(fs::is_symlink(w / "x/link"));
  EXPECT_EQ(read_bytes(w.t / "outside/t.md"), "t");
}

TEST(MoveEntry, AcrossFileSystems) {
  Workspace w;
  Tmpfs other(w.t / "other", "size=4m");
  if (!other.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): the cross-volume move is not tested";
  allow_root(w.h.app->state, w.t / "other");
  write_bytes(w / "folder/a.md", "a");
  write_bytes(w / "folder/sub/b.md", "b");
  write_bytes(w / "folder/ro.md", "r");
  fs::permissions(w / "folder/ro.md", fs::perms::owner_read | fs::perms::group_read);
  write_bytes(w.t / "outside/keep.md", "keep");
  fs::create_symlink(w.t / "outside/keep.md", w / "folder/link.md");
  fs::create_symlink(w.t / "outside", w / "folder/link-dir");

  auto moved = w.h.call("move_entry", {{"path", w / "folder"}, {"targetDir", w.t / "other"}});
  ASSERT_TRUE(moved.ok) << moved.error;
  std::string to = w.t / "other/folder";
  EXPECT_EQ(moved.value["path"], to);
  EXPECT_FALSE(fs::exists(fs::symlink_status(w / "folder")));
  EXPECT_EQ(read_bytes(to + "/a.md"), "a");
  EXPECT_EQ(read_bytes(to + "/sub/b.md"), "b");
  EXPECT_EQ(fs::status(to + "/ro.md").permissions(), fs::perms::owner_read | fs::perms::group_read);
  // Links are copied as links and removed as links: their targets are untouched.
  EXPECT_EQ(fs::read_symlink(to + "/link.md"), w.t / "outside/keep.md");
  EXPECT_EQ(fs::read_symlink(to + "/link-dir"), w.t / "outside");
  EXPECT_EQ(read_bytes(w.t / "outside/keep.md"), "keep");

  // A single file too.
  write_bytes(w / "single.md", "s");
  ASSERT_TRUE(w.h.call("move_entry", {{"path", w / "single.md"}, {"targetDir", w.t / "other"}}).ok);
  EXPECT_EQ(read_bytes(w.t / "other/single.md"), "s");
  EXPECT_FALSE(fs::exists(w / "single.md"));
}

TEST(MoveEntry, AcrossFileSystemsAFailedCopyLeavesBothSidesAsTheyWere) {
  Workspace w;
  Tmpfs small(w.t / "small", "size=64k");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): the cross-volume move is not tested";
  allow_root(w.h.app->state, w.t / "small");
  write_bytes(w.t / "small/mine.md", "already there");
  std::string big(40 * 1024, 'x');
  for (const char* f : {"folder/1.bin", "folder/2.bin", "folder/3.bin", "folder/sub/4.bin"})
    write_bytes(w / f, big);

  auto moved = w.h.call("move_entry", {{"path", w / "folder"}, {"targetDir", w.t / "small"}});
  EXPECT_EQ(moved.error, error("IO_ERROR", "io error: 跨盘复制失败: No space left on device (os error 28)"));
  for (const char* f : {"folder/1.bin", "folder/2.bin", "folder/3.bin", "folder/sub/4.bin"})
    EXPECT_EQ(read_bytes(w / f), big) << f;
  // The partial copy is gone; what was there before stays.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(w.t / "small")) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"mine.md"});
  EXPECT_EQ(read_bytes(w.t / "small/mine.md"), "already there");
}

TEST(DeleteEntry, MovesToTheTrash) {
  Workspace w;
  setenv("XDG_DATA_HOME", (w.t / "data").c_str(), 1);
  write_bytes(w / "note.md", "n");
  write_bytes(w / "folder/ro.md", "r");
  fs::permissions(w / "folder/ro.md", fs::perms::owner_read);
  EXPECT_EQ(w.h.call("delete_entry", {{"path", w.t / "x.md"}}).error["code"], "PERMISSION_DENIED");
  EXPECT_EQ(w.h.call("delete_entry", {{"path", w / "gone.md"}}).error,
            error("NOT_FOUND", "path not found: 条目不存在: " + (w / "gone.md")));

  auto deleted = w.h.call("delete_entry", {{"path", w / "note.md"}});
  if (!deleted.ok && std::string(g_get_user_data_dir()) != w.t / "data")
    GTEST_SKIP() << "the data folder was fixed before this test set it (run each test in its own process)";
  ASSERT_TRUE(deleted.ok) << deleted.error;
  EXPECT_EQ(deleted.value, nullptr);
  EXPECT_FALSE(fs::exists(w / "note.md"));
  EXPECT_EQ(read_bytes(w.t / "data/Trash/files/note.md"), "n");
  EXPECT_NE(read_bytes(w.t / "data/Trash/info/note.md.trashinfo").find("Path=" + (w / "note.md")), std::string::npos);

  ASSERT_TRUE(w.h.call("delete_entry", {{"path", w / "folder"}}).ok);
  EXPECT_EQ(fs::status(w.t / "data/Trash/files/folder/ro.md").permissions(), fs::perms::owner_read);
}

TEST(DeleteEntry, WhatCannotGoToTheTrashStays) {
  Workspace w;
  Tmpfs ro(w.t / "ro", "size=64k");
  if (!ro.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  write_bytes(w.t / "ro/keep.md", "k");
  ASSERT_EQ(::mount(nullptr, (w.t / "ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  allow_root(w.h.app->state, w.t / "ro");
  auto r = w.h.call("delete_entry", {{"path", w.t / "ro/keep.md"}});
  EXPECT_EQ(r.error["code"], "IO_ERROR");
  EXPECT_TRUE(r.error["message"].get<std::string>().starts_with("io error: 移入回收站失败: ")) << r.error;
  EXPECT_EQ(read_bytes(w.t / "ro/keep.md"), "k");
}
