/*
 * Calls the create, rename, move and delete commands on a test host and checks both the JSON
 * answer and what is left on disk. A typical test builds a Workspace, which authorises its folder,
 * puts files there, issues commands and reads the files back. Tests that need a second volume
 * mount a Tmpfs and skip when that fails. The longer tests kill moves part way, swap folders for
 * links during deletes, and carry odd names through a chain of commands. Trash tests must set
 * XDG_DATA_HOME before GLib first looks up the data folder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "lib/paths/path_auth.hpp"
#include "lib/fs/unique_fd.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::read_bytes;
using tovrin::test::TempDir;
using tovrin::test::TestHost;
using tovrin::test::write_bytes;
namespace fs = std::filesystem;

namespace {

// Builds the whole error object, so a comparison pins the code and the exact message together.
// Arguments that cannot be parsed answer a bare string instead.
Json error(const char* code, const std::string& message) { return Json{{"code", code}, {"message", message}}; }

// A workspace folder "ws" in a fresh temporary folder, authorised in a fresh host.
struct Workspace {
  // Declared first because ws is built from it; members are destroyed in reverse, so the folder
  // outlives the host.
  TempDir t;
  TestHost h;
  std::string ws = t / "ws";
  Workspace() {
    fs::create_directory(ws);
    // Only ws is authorised, not the temporary folder around it, so paths made with w.t serve as
    // places outside the root.
    allow_root(h.app->state.allowed_roots, ws);
  }
  // Plain joining with no normalising, so an answered path can be compared byte for byte.
  std::string operator/(const std::string& name) const { return ws + "/" + name; }
};

// A tmpfs mounted for one test (needs root); unmounted at the end.
class Tmpfs {
 public:
  Tmpfs(const std::string& dir, const std::string& options) : dir_(dir) {
    fs::create_directories(dir);
    // A failed mount is remembered rather than thrown, so the test can ask mounted() and skip.
    mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~Tmpfs() {
    // MNT_DETACH succeeds even while something still holds the mount open. Tests declare the Tmpfs
    // after the temporary folder, so it is unmounted before that folder is removed.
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
  // A file has null children while a new folder has an empty array; size is the reverse, a number
  // for a file and null for a folder.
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
  // This parent is unauthorised and missing, and the name is reserved too. PERMISSION_DENIED shows
  // that authorisation is checked before the other two.
  EXPECT_EQ(call(w.t / "elsewhere", "con"), error("PERMISSION_DENIED", "permission denied: 路径未授权（请先打开所在目录或工作区）: " + (w.t / "elsewhere")));
  EXPECT_EQ(call(w.ws, "con"), error("INVALID_ARG", "invalid argument: 名称是 Windows 保留设备名，禁止使用: con"));
  EXPECT_EQ(call(w / "gone", "a.md"), error("NOT_FOUND", "path not found: 父目录不存在: " + (w / "gone")));
  EXPECT_EQ(call(w.ws, "docs"), error("CONFLICT", "name conflict: 已存在同名条目: docs"));
  // An unknown kind fails while the arguments are parsed, so the error is a string and not a code
  // with a message.
  EXPECT_EQ(call(w.ws, "x", "folder"),
            "invalid args `kind` for command `create_entry`: unknown variant `folder`, expected `dir` or `file`");
}

TEST(CreateWorkspace, AnyFolderAndTheNewOneIsAuthorised) {
  TempDir t;
  fs::create_directory(t.path() / "parent");
  TestHost h;
  // No allow_root came before this call: the parent needs no authorisation here, unlike the parent
  // of create_entry.
  auto made = h.call("create_workspace", {{"parent", t / "parent"}, {"name", "notes"}});
  ASSERT_TRUE(made.ok) << made.error;
  EXPECT_EQ(made.value, t / "parent/notes");
  EXPECT_TRUE(fs::is_directory(t / "parent/notes"));
  EXPECT_TRUE(h.call("create_entry", {{"parent", t / "parent/notes"}, {"name", "a.md"}, {"kind", "file"}}).ok);
  // Authorisation covers the new folder only and does not spread up to its parent.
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
  // Renaming to the current name is a conflict too, not a silent success.
  EXPECT_EQ(call(w / "a.md", "a.md").error, error("CONFLICT", "name conflict: 已存在同名条目: a.md"));
  EXPECT_EQ(call(w / "a.md", "b.md").error, error("CONFLICT", "name conflict: 已存在同名条目: b.md"));
  EXPECT_EQ(call(w / "a.md", "bad.").error["code"], "INVALID_ARG");
  EXPECT_EQ(call(w / "gone.md", "c.md").error, error("NOT_FOUND", "path not found: 条目不存在: " + (w / "gone.md")));
  EXPECT_EQ(read_bytes(w / "b.md"), "b");

  auto renamed = call(w / "a.md", "A.md");  // names are case-sensitive here
  ASSERT_TRUE(renamed.ok) << renamed.error;
  // The time is copied from the answer itself, so this checks the other five values and that there
  // are no extra keys. Size 1 is the single byte written to a.md.
  EXPECT_EQ(renamed.value, (Json{{"name", "A.md"}, {"path", w / "A.md"}, {"kind", "file"}, {"children", nullptr},
                                 {"size", 1}, {"mtimeMs", renamed.value["mtimeMs"]}}));
  // A link is renamed as a link; its target keeps its name.
  ASSERT_TRUE(call(w / "link.md", "link2.md").ok);
  // The link still points to a.md, which is now called A.md, so it was dangling when renamed. The
  // command must therefore find the entry without following it.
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
  // The doubled slash, the dot and the trailing slash still name a/b, so a plain prefix comparison
  // of the raw strings would miss this case.
  EXPECT_EQ(move(w / "a", w.ws + "//a/./b/").error, inside);
  EXPECT_EQ(move(w / "gone", w / "x").error, error("NOT_FOUND", "path not found: 条目不存在: " + (w / "gone")));
  EXPECT_EQ(move(w / "a", w / "nope").error, error("NOT_FOUND", "path not found: 目标目录不存在: " + (w / "nope")));
  // A target that exists but is a file is answered like a missing folder.
  EXPECT_EQ(move(w / "a", w / "file.md").error["code"], "NOT_FOUND");
  EXPECT_EQ(move(w / "a/b/c.md", w / "x").error, error("CONFLICT", "name conflict: 目标目录里已存在同名条目: c.md"));
  // The target is missing as well as unauthorised, and authorisation wins.
  EXPECT_EQ(move(w / "a", w.t / "outside").error["code"], "PERMISSION_DENIED");

  // Into the folder that holds it: nothing moves, the answer is its node.
  auto same = move(w / "a/b", w / "a");
  ASSERT_TRUE(same.ok) << same.error;
  EXPECT_EQ(same.value["path"], w / "a/b");
  // The folder b holds c.md, yet its children are empty: the node describes the entry without
  // walking into it.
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
  // The target is the folder that will hold the entry, so moving a into x gives x/a, with the name
  // kept.
  auto moved = w.h.call("move_entry", {{"path", w / "a"}, {"targetDir", w / "x"}});
  ASSERT_TRUE(moved.ok) << moved.error;
  EXPECT_EQ(moved.value["path"], w / "x/a");
  EXPECT_EQ(moved.value["kind"], "dir");
  EXPECT_EQ(read_bytes(w / "x/a/b/c.md"), "c");
  EXPECT_FALSE(fs::exists(w / "a"));
  // The link points outside the authorised root, but only the link's own place counts, so it can
  // be moved.
  ASSERT_TRUE(w.h.call("move_entry", {{"path", w / "link"}, {"targetDir", w / "x"}}).ok);
  EXPECT_TRUE(fs::is_symlink(w / "x/link"));
  EXPECT_EQ(read_bytes(w.t / "outside/t.md"), "t");
}

TEST(MoveEntry, AcrossFileSystems) {
  Workspace w;
  // A rename cannot cross file systems, so mounting the target as a tmpfs forces the move to copy
  // the tree and then remove the source.
  Tmpfs other(w.t / "other", "size=4m");
  if (!other.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): the cross-volume move is not tested";
  // The mount lies beside ws, so it needs its own authorisation to be a target.
  allow_root(w.h.app->state.allowed_roots, w.t / "other");
  write_bytes(w / "folder/a.md", "a");
  write_bytes(w / "folder/sub/b.md", "b");
  write_bytes(w / "folder/ro.md", "r");
  // Mode 0440 differs from what a newly written file would normally get, so finding it on the copy
  // shows that permissions are carried over.
  fs::permissions(w / "folder/ro.md", fs::perms::owner_read | fs::perms::group_read);
  write_bytes(w.t / "outside/keep.md", "keep");
  fs::create_symlink(w.t / "outside/keep.md", w / "folder/link.md");
  fs::create_symlink(w.t / "outside", w / "folder/link-dir");

  auto moved = w.h.call("move_entry", {{"path", w / "folder"}, {"targetDir", w.t / "other"}});
  ASSERT_TRUE(moved.ok) << moved.error;
  std::string to = w.t / "other/folder";
  EXPECT_EQ(moved.value["path"], to);
  // symlink_status does not follow links, so anything left under the old name is noticed, even a
  // dangling link.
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
  // Each of the four files is 40 KiB and the volume holds 64 KiB, so one fits and a second cannot:
  // 80 KiB is already too much. The copy thus fails with data already written, whichever file goes
  // first.
  Tmpfs small(w.t / "small", "size=64k");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): the cross-volume move is not tested";
  allow_root(w.h.app->state.allowed_roots, w.t / "small");
  write_bytes(w.t / "small/mine.md", "already there");
  std::string big(40 * 1024, 'x');
  for (const char* f : {"folder/1.bin", "folder/2.bin", "folder/3.bin", "folder/sub/4.bin"})
    write_bytes(w / f, big);

  auto moved = w.h.call("move_entry", {{"path", w / "folder"}, {"targetDir", w.t / "small"}});
  // Error 28 is ENOSPC on Linux; the system's text is passed on after the command's own prefix.
  EXPECT_EQ(moved.error, error("IO_ERROR", "io error: 跨盘复制失败: No space left on device (os error 28)"));
  // The source may be removed only after the whole copy succeeded, so each file must still have
  // its full content.
  for (const char* f : {"folder/1.bin", "folder/2.bin", "folder/3.bin", "folder/sub/4.bin"})
    EXPECT_EQ(read_bytes(w / f), big) << f;
  // The partial copy is gone; what was there before stays.
  std::vector<std::string> left;
  // The iterator lists dot names as well, so a leftover temporary would show up here.
  for (const auto& e : fs::directory_iterator(w.t / "small")) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"mine.md"});
  EXPECT_EQ(read_bytes(w.t / "small/mine.md"), "already there");
}

// A move to another volume killed at any moment leaves the target name absent or holding a
// whole copy, and the source whole whenever the target is not; the next move into the folder
// removes the temporary a dead move left.
TEST(MoveEntry, AcrossFileSystemsAKilledMoveNeverLeavesAPartialCopyUnderTheTargetName) {
  TempDir t;
  // One copy is 48 files of 16 KiB, or 768 KiB, so the volume has ample room and a move can fail
  // only by being killed.
  Tmpfs other(t / "other", "size=64m");
  if (!other.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): the cross-volume move is not tested";
  const std::string body(16 * 1024, 'm');
  const int files = 48;
  auto make_source = [&] {
    // Starts from nothing, because the round before may have removed all or part of the source.
    fs::remove_all(t / "ws/folder");
    for (int i = 0; i < files; ++i) write_bytes(t / fmt::format("ws/folder/{:03}.bin", i), body);
  };
  auto whole = [&](const std::string& dir) {
    for (int i = 0; i < files; ++i)
      if (!fs::exists(dir + fmt::format("/{:03}.bin", i)) || read_bytes(dir + fmt::format("/{:03}.bin", i)) != body)
        return false;
    // The count rejects extra entries, which the loop above would not notice.
    return std::distance(fs::directory_iterator(dir), fs::directory_iterator()) == files;
  };
  auto temps = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(t / "other")) n += e.path().filename().string().starts_with(".tovrin-move-");
    return n;
  };
  // Runs one move in a child process; kills it after `delay` unless it is negative.
  auto move_in_child = [&](std::chrono::microseconds delay) {
    // The move runs in its own process so that SIGKILL stops it at an arbitrary point without
    // ending the test. The child builds a fresh host with its own authorisations and leaves
    // through _exit, which skips exit handlers and does not flush stdio buffers inherited from the
    // parent.
    pid_t pid = ::fork();
    if (pid == 0) {
      TestHost h;
      allow_root(h.app->state.allowed_roots, t / "ws");
      allow_root(h.app->state.allowed_roots, t / "other");
      auto r = h.call("move_entry", {{"path", t / "ws/folder"}, {"targetDir", t / "other"}});
      ::_exit(r.ok ? 0 : 1);
    }
    if (delay.count() >= 0) {
      std::this_thread::sleep_for(delay);
      ::kill(pid, SIGKILL);
    }
    // Waiting ensures the child is gone before the disk is inspected. The raw status is returned:
    // 0 means it exited with code 0, while a killed child gives a nonzero value.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  };

  make_source();
  // Times one undisturbed move, including the fork and the host's start, because the kill delays
  // are counted from the fork as well.
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(move_in_child(std::chrono::microseconds(-1)), 0);
  auto full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_TRUE(whole(t / "other/folder"));

  int partial = 0, lost = 0, temps_left = 0;
  const int rounds = 12;
  for (int round = 0; round < rounds; ++round) {
    fs::remove_all(t / "other/folder");
    make_source();
    // Spreads the kills evenly over the measured time: if a full move takes 12000 microseconds,
    // the delays are 0, 1000, 2000 and so on up to 11000. The status is ignored, since a child may
    // finish before its signal.
    move_in_child(full * round / rounds);
    bool moved = fs::exists(t / "other/folder");
    // The target name must appear only once the copy is complete, so finding it with anything less
    // counts as partial.
    if (moved && !whole(t / "other/folder")) ++partial;
    // With no target, the source is the only copy and must be whole. Once the target exists, the
    // source may be partly removed.
    if (!moved && !whole(t / "ws/folder")) ++lost;
    // Adds one for each round that ends with a temporary. This is only printed, because it depends
    // on where the kill landed.
    temps_left += temps() > 0;
  }
  std::printf("[killed moves] %d rounds: %d partial copies under the target name, %d lost, %d left a temporary\n",
              rounds, partial, lost, temps_left);
  EXPECT_EQ(partial, 0);
  EXPECT_EQ(lost, 0);

  // The next move removes what a dead one left.
  fs::remove_all(t / "other/folder");
  make_source();
  // Plants a leftover, so the cleanup is exercised even if no kill left one. The inner folder
  // means that removal has to be recursive.
  fs::create_directories(t / "other/.tovrin-move-dead01.tmp/x");
  ASSERT_EQ(move_in_child(std::chrono::microseconds(-1)), 0);
  EXPECT_EQ(temps(), 0);
  EXPECT_TRUE(whole(t / "other/folder"));
}

TEST(DeleteEntry, MovesToTheTrash) {
  Workspace w;
  // GLib works out the data folder once per process and keeps it, so this has effect only before
  // the first lookup.
  setenv("XDG_DATA_HOME", (w.t / "data").c_str(), 1);
  write_bytes(w / "note.md", "n");
  write_bytes(w / "folder/ro.md", "r");
  fs::permissions(w / "folder/ro.md", fs::perms::owner_read);
  EXPECT_EQ(w.h.call("delete_entry", {{"path", w.t / "x.md"}}).error["code"], "PERMISSION_DENIED");
  EXPECT_EQ(w.h.call("delete_entry", {{"path", w / "gone.md"}}).error,
            error("NOT_FOUND", "path not found: 条目不存在: " + (w / "gone.md")));

  auto deleted = w.h.call("delete_entry", {{"path", w / "note.md"}});
  // Another test in the same process may have fixed a different data folder; only a failure under
  // that condition is skipped, and other failures still count.
  if (!deleted.ok && std::string(g_get_user_data_dir()) != w.t / "data")
    GTEST_SKIP() << "the data folder was fixed before this test set it (run each test in its own process)";
  ASSERT_TRUE(deleted.ok) << deleted.error;
  EXPECT_EQ(deleted.value, nullptr);
  EXPECT_FALSE(fs::exists(w / "note.md"));
  EXPECT_EQ(read_bytes(w.t / "data/Trash/files/note.md"), "n");
  // The trash keeps a record beside each file, and its Path line holds the place the entry came
  // from.
  EXPECT_NE(read_bytes(w.t / "data/Trash/info/note.md.trashinfo").find("Path=" + (w / "note.md")), std::string::npos);

  ASSERT_TRUE(w.h.call("delete_entry", {{"path", w / "folder"}}).ok);
  // A read-only file inside the folder neither blocks the delete nor loses its mode.
  EXPECT_EQ(fs::status(w.t / "data/Trash/files/folder/ro.md").permissions(), fs::perms::owner_read);
}

TEST(DeleteEntry, WhatCannotGoToTheTrashStays) {
  Workspace w;
  Tmpfs ro(w.t / "ro", "size=64k");
  if (!ro.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  write_bytes(w.t / "ro/keep.md", "k");
  // Remounted only after keep.md is written. A read-only mount refuses changes even from root,
  // which this test needs to be, whereas file permissions would not stop root.
  ASSERT_EQ(::mount(nullptr, (w.t / "ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  allow_root(w.h.app->state.allowed_roots, w.t / "ro");
  auto r = w.h.call("delete_entry", {{"path", w.t / "ro/keep.md"}});
  EXPECT_EQ(r.error["code"], "IO_ERROR");
  // Only the prefix is compared, because the rest is the underlying failure's own text.
  EXPECT_TRUE(r.error["message"].get<std::string>().starts_with("io error: 移入回收站失败: ")) << r.error;
  EXPECT_EQ(read_bytes(w.t / "ro/keep.md"), "k");
}

// Another process swaps a folder on the way (the entry's folder, the workspace root, the root's
// parent) for a link to an outside copy in a tight loop while entries are deleted: no outside
// entry is ever trashed, and no trash record names the outside. TOVRIN_TRASH_SOAK=10000 sets
// the rounds of each case for a full soak.
TEST(DeleteEntry, AFolderSwappedForALinkNeverSendsAnOutsideEntryToTheTrash) {
  const char* soak = std::getenv("TOVRIN_TRASH_SOAK");
  const int rounds = soak ? std::atoi(soak) : 400;
  TempDir t;
  setenv("XDG_DATA_HOME", (t / "data").c_str(), 1);
  if (std::string(g_get_user_data_dir()) != t / "data") GTEST_SKIP() << "the data folder was fixed earlier in this process";
  // Both trees have the same shape, and each link sits beside the folder it will be swapped with.
  // The path p/ws/sub/name therefore resolves in either state, to the inside file or to its
  // outside twin.
  fs::create_directories(t / "p/ws/sub");
  fs::create_directories(t / "out/ws/sub");
  fs::create_directory_symlink(t / "out/ws/sub", t / "p/ws/alt");
  fs::create_directory_symlink(t / "out/ws", t / "p/wsalt");
  fs::create_directory_symlink(t / "out", t / "palt");
  TestHost h;
  allow_root(h.app->state.allowed_roots, t / "p/ws");
  // Opened before any swapping: a descriptor stays on its folder whatever the names later point
  // to, so files can be created and checked in the intended place.
  UniqueFd inside(::open((t / "p/ws/sub").c_str(), O_RDONLY | O_DIRECTORY));
  UniqueFd outside(::open((t / "out/ws/sub").c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(inside && outside);
  auto make = [](int dir, const std::string& name) {
    UniqueFd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    return static_cast<bool>(fd);
  };

  // Each pair swaps one level of the path, from the entry's own folder up to the parent of the
  // root.
  const std::pair<std::string, std::string> swaps[] = {
      {t / "p/ws/sub", t / "p/ws/alt"}, {t / "p/ws", t / "p/wsalt"}, {t / "p", t / "palt"}};
  const char* cases[] = {"the entry's folder", "the workspace root", "the root's parent"};
  int outside_trashed = 0, deleted = 0, refused = 0;
  for (int c = 0; c < 3; ++c) {
    const auto& [a, b] = swaps[c];
    const int outside_before = outside_trashed;
    // Lives for one case only, so each case swaps a single pair.
    test::EntrySwapper swapper(a, b);
    for (int i = 0; i < rounds; ++i) {
      // The name holds case and round, as in n-1-17.md, so a file left by a refused delete cannot
      // be mistaken for a later one.
      const std::string name = fmt::format("n-{}-{}.md", c, i);
      ASSERT_TRUE(make(inside.get(), name) && make(outside.get(), name));
      auto r = h.call("delete_entry", {{"path", t / ("p/ws/sub/" + name)}});
      // Either result is valid, depending on where the swap falls during the call. Refusals may be
      // PERMISSION_DENIED or NOT_FOUND; another error fails the test.
      if (r.ok) ++deleted;
      else if (r.error["code"] == "PERMISSION_DENIED" || r.error["code"] == "NOT_FOUND") ++refused;
      else ADD_FAILURE() << r.error;
      // Nothing else removes the outside twin, so its absence means the delete went through the
      // link.
      if (::faccessat(outside.get(), name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) ++outside_trashed;
    }
    // Guards against an empty pass: without enough swaps during the deletes, the counts would
    // prove nothing.
    EXPECT_GT(swapper.swaps(), 100) << a;
    std::printf("[trash soak] swapping %s: %d outside entries trashed of %d deletes\n", cases[c],
                outside_trashed - outside_before, rounds);
  }
  std::printf("[trash soak] %d rounds: %d trashed, %d refused, %d outside entries trashed\n", 3 * rounds, deleted,
              refused, outside_trashed);
  EXPECT_EQ(outside_trashed, 0);
  // If each delete were refused, no outside entry could be trashed either, so some must succeed.
  EXPECT_GT(deleted, 0);
  // Checks the records as well as the files, since a right file with a wrong recorded path would
  // be restored to the wrong place.
  for (const auto& e : fs::directory_iterator(t / "data/Trash/info")) {
    std::string record = read_bytes(e.path());
    EXPECT_EQ(record.find(t / "out"), std::string::npos) << record;
    EXPECT_NE(record.find("Path=" + t.str()), std::string::npos) << record;
  }
}

// A name is bytes: whatever it holds, the path the tree and the search answer for an entry
// reaches that entry for every command, and the three kinds of names never meet.
TEST(EntryNames, EveryListedNameReachesItsEntry) {
  Workspace w;
  setenv("XDG_DATA_HOME", (w.t / "data").c_str(), 1);
  if (std::string(g_get_user_data_dir()) != w.t / "data") GTEST_SKIP() << "the data folder was fixed earlier in this process";
  const std::string R = "\xEF\xBF\xBD";  // U+FFFD
  struct Name {
    std::string bytes;   // on disk
    std::string bridge;  // as the page gets it
  };
  // A byte that is not valid UTF-8 becomes U+FFFD and two hex digits, so 0xFF gives U+FFFD then
  // ff. The third name really holds U+FFFD followed by ff, so its bytes EF BF BD are each escaped
  // in the same way. Without that, it would look like an escaped 0xFF and two different names
  // could share one path.
  const std::vector<Name> names = {
      {"plain.md", "plain.md"},
      {"bad\xff.md", "bad" + R + "ff.md"},
      // Valid UTF-8 that looks like the escape: its U+FFFD is escaped too.
      {"esc" + R + "ff.md", "esc" + R + "ef" + R + "bf" + R + "bdff.md"},
  };
  fs::create_directory(w / "to");
  // The index in the content tells which file a later read really reached.
  for (std::size_t i = 0; i < names.size(); ++i) write_bytes(w / names[i].bytes, fmt::format("needle {}", i));

  auto tree = w.h.call("list_workspace_tree", {{"root", w.ws}});
  ASSERT_TRUE(tree.ok) << tree.error;
  std::map<std::string, std::string> listed;  // name -> path
  for (const auto& c : tree.value["children"]) listed[c["name"]] = c["path"];
  w.h.app->search_cache_override = (w.t / "cache");
  // Hits are collected from the channel given as onHit, not from the returned value.
  auto found = w.h.call("search_in_files", {{"query", {{"root", w.ws}, {"query", "needle"}, {"caseSensitive", true}, {"isRegex", false}}},
                                            {"onHit", {{"__tvChannel", 3}}}});
  ASSERT_TRUE(found.ok) << found.error;
  std::set<std::string> hits;
  for (const auto& hit : found.channel) hits.insert(hit["path"]);

  for (std::size_t i = 0; i < names.size(); ++i) {
    const Name& n = names[i];
    SCOPED_TRACE(n.bridge);
    // Looking up a missing name in the map yields an empty string, which fails here rather than
    // reaching the commands.
    ASSERT_EQ(listed[n.bridge], w / n.bridge);
    const std::string path = listed[n.bridge];
    EXPECT_TRUE(hits.contains(path));
    EXPECT_EQ(w.h.call("read_file", {{"path", path}}).value["content"], fmt::format("needle {}", i));
    ASSERT_TRUE(w.h.call("write_file_atomic", {{"path", path}, {"content", "saved"}, {"keepBom", false}}).ok);
    // Read by the raw bytes, to show that the save went to the listed file and did not create one
    // under the escaped name.
    EXPECT_EQ(read_bytes(w / n.bytes), "saved");
    auto moved = w.h.call("move_entry", {{"path", path}, {"targetDir", w / "to"}});
    ASSERT_TRUE(moved.ok) << moved.error;
    EXPECT_EQ(moved.value["path"], w / ("to/" + n.bridge));
    EXPECT_EQ(read_bytes(w / ("to/" + n.bytes)), "saved");
    // Both new names contain the index, so the files that stay in the folder do not conflict with
    // later rounds.
    auto renamed = w.h.call("rename_entry", {{"path", moved.value["path"]}, {"newName", fmt::format("r{}.md", i)}});
    ASSERT_TRUE(renamed.ok) << renamed.error;
    ASSERT_TRUE(w.h.call("rename_entry", {{"path", renamed.value["path"]}, {"newName", fmt::format("back{}", i)}}).ok);
    // The renames freed this name, so the save has to create the file and turn the escaped path
    // back into the raw bytes by itself.
    auto saved_as = w.h.call("save_text_at", {{"path", w / ("to/" + n.bridge)}, {"content", "again"}});
    ASSERT_TRUE(saved_as.ok) << saved_as.error;
    EXPECT_EQ(read_bytes(w / ("to/" + n.bytes)), "again");
    ASSERT_TRUE(w.h.call("delete_entry", {{"path", w / ("to/" + n.bridge)}}).ok);
    EXPECT_FALSE(fs::exists(w / ("to/" + n.bytes)));
  }
}
