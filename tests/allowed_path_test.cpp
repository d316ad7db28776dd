/*
 * Tests the handles that authorise a path below an allowed root, and the reading and writing done
 * through them. The tests lay out real files, links, pipes and folders in a temporary folder,
 * allow a root, ask for a handle and then change the disk or use the handle. Some cases go through
 * the command layer of a test host to see the error codes a caller gets. Outside folders hold
 * different bytes or are listed before and after, so that an escape from the root would show.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "lib/disk/atomic_write.hpp"
#include "lib/paths/path_auth.hpp"
#include "lib/disk/regular_file.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::read_bytes;
using tovrin::test::TempDir;
using tovrin::test::TestHost;
using tovrin::test::write_bytes;
namespace fs = std::filesystem;

namespace {

// Lists one level only; a set makes the comparison independent of directory order.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// Failures come back as text, so a failed comparison prints the errno instead of stopping the
// test. Reads at most 1 MiB.
std::string read_all(const AllowedPath& p) {
  auto fd = p.open(O_RDONLY);
  if (!fd) return "errno " + std::to_string(fd.error());
  auto bytes = read_up_to(fd->get(), 1 << 20);
  return bytes ? *bytes : "read failed";
}

}  // namespace

TEST(AllowedPath, HandleOpensBelowTheKeptFolder) {
  TempDir t;
  write_bytes(t / "ws/sub/a.md", "inside");
  fs::create_directories(t.path() / "out");
  write_bytes(t / "out/a.md", "outside");
  fs::create_symlink(t / "ws/sub", t.path() / "out/link-in");
  AppState s;
  allow_root(s.allowed_roots, t / "ws");

  // The path asked for and the part expected below the root. The root itself gives ".", and
  // sub/new.md is accepted although it does not exist yet.
  struct Case {
    std::string path;
    std::string below;
  } cases[] = {
      {t / "ws", "."},
      {t / "ws/sub/a.md", "sub/a.md"},
      {t / "ws/sub/new.md", "sub/new.md"},
      {t / "out/link-in/a.md", "sub/a.md"},  // a link from outside into the folder keeps working
  };
  for (const auto& c : cases) {
    auto h = ensure_allowed(s.allowed_roots, c.path);
    ASSERT_TRUE(h) << c.path;
    EXPECT_EQ(h->below(), c.below) << c.path;
    // The handle keeps the caller's spelling, even where the link was resolved to find the part
    // below the root.
    EXPECT_EQ(h->given(), c.path);
  }
  EXPECT_EQ(read_all(*ensure_allowed(s.allowed_roots, t / "out/link-in/a.md")), "inside");

  // The handle holds the folder itself: a link put in place of a checked component is refused.
  auto h = ensure_allowed(s.allowed_roots, t / "ws/sub/a.md");
  ASSERT_TRUE(h);
  // The exchange happens after the check. The outside folder also holds an a.md, so following the
  // new link would succeed and read "outside".
  fs::rename(t / "ws/sub", t / "ws/sub-moved");
  fs::create_directory_symlink(t / "out", t / "ws/sub");
  auto opened = h->open(O_RDONLY);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), ELOOP);
  // The same handle translates errno values: ELOOP, the sign of a link on the way, counts as a
  // denied permission, ENOENT as not found.
  EXPECT_EQ(h->error(opened.error()).kind, ErrorKind::PermissionDenied);
  EXPECT_EQ(h->error(ENOENT).kind, ErrorKind::NotFound);
}

TEST(AllowedPath, FolderOperationsRelativeToTheOpenedParent) {
  TempDir t;
  write_bytes(t / "ws/a.md", "a");
  AppState s;
  allow_root(s.allowed_roots, t / "ws");
  auto root = ensure_allowed(s.allowed_roots, t / "ws");
  ASSERT_TRUE(root);

  auto dir = root->child("d");
  ASSERT_TRUE(dir);
  ASSERT_TRUE(dir->make_dir());
  EXPECT_EQ(dir->make_dir().error(), EEXIST);
  EXPECT_TRUE(dir->stat()->is_dir());
  // A child is a single plain name; empty, dot names and anything with a slash are refused, so
  // child() cannot climb or skip levels.
  for (const char* bad : {"", ".", "..", "x/y"}) EXPECT_FALSE(root->child(bad)) << bad;

  auto moved = dir->child("a.md");
  // With false as the last argument the rename does not replace: it works while d/a.md is free and
  // gives EEXIST for b.md below, once the name is taken.
  ASSERT_TRUE(rename_allowed(*root->child("a.md"), *moved, false));
  EXPECT_EQ(read_bytes(t / "ws/d/a.md"), "a");
  write_bytes(t / "ws/b.md", "b");
  EXPECT_EQ(rename_allowed(*root->child("b.md"), *moved, false).error(), EEXIST);

  auto listed = root->list();
  ASSERT_TRUE(listed);
  std::set<std::string> names;
  for (const auto& e : *listed) names.insert(e.name + (e.stat.is_dir() ? "/" : ""));
  // The listing covers one level, so the moved d/a.md does not appear.
  EXPECT_EQ(names, (std::set<std::string>{"b.md", "d/"}));

  // A folder is removed only when empty, so the file has to go first.
  EXPECT_EQ(dir->remove().error(), ENOTEMPTY);
  ASSERT_TRUE(moved->remove());
  ASSERT_TRUE(dir->remove());
  EXPECT_FALSE(fs::exists(t / "ws/d"));
  EXPECT_EQ(root->open_parent().error(), EINVAL);  // the folder's own parent lies outside
}

TEST(AllowedPath, FileRootCoversOnlyItselfAndReplacedFolderIsReopened) {
  TempDir t;
  write_bytes(t / "d/f.md", "f");
  write_bytes(t / "d/g.md", "g");
  AppState s;
  allow_root(s.allowed_roots, t / "d/f.md");
  auto f = ensure_allowed(s.allowed_roots, t / "d/f.md");
  ASSERT_TRUE(f);
  EXPECT_EQ(read_all(*f), "f");
  // Writing works through a handle whose root is the file itself, although the new bytes are put
  // in place by replacing that file.
  ASSERT_TRUE(write_atomic(*f, "f2"));
  EXPECT_EQ(read_bytes(t / "d/f.md"), "f2");
  // The neighbour in the same folder stays refused, as the root is the file and not its folder.
  EXPECT_FALSE(ensure_allowed(s.allowed_roots, t / "d/g.md"));

  // A folder deleted and made again under its name is the authorised folder.
  write_bytes(t / "ws/a.md", "old");
  allow_root(s.allowed_roots, t / "ws");
  // The root was allowed while the first folder existed. The new one is another directory under
  // the same name, and reading "new" shows that the handle reaches it.
  fs::remove_all(t / "ws");
  write_bytes(t / "ws/a.md", "new");
  auto a = ensure_allowed(s.allowed_roots, t / "ws/a.md");
  ASSERT_TRUE(a);
  EXPECT_EQ(read_all(*a), "new");
}

TEST(AllowedPath, NulInAPathIsAnInvalidArgument) {
  TempDir t;
  AppState s;
  allow_root(s.allowed_roots, t.str());
  // The length 7 counts the NUL and what follows it. Without it the string would end at "/a", and
  // the test would use an ordinary path.
  std::string path = t.str() + std::string("/a\0b.md", 7);
  auto r = ensure_allowed(s.allowed_roots, path);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::InvalidArg);
  // The overload that takes a plain path makes this check itself, without a handle.
  EXPECT_EQ(write_atomic(path, "x").error().kind, ErrorKind::InvalidArg);
  // An empty folder shows that the path was not cut at the NUL and written as "a".
  EXPECT_TRUE(names_in(t.path()).empty());

  TestHost h;
  allow_root(h.app->state.allowed_roots, t.str());
  // The same refusal has to reach the caller of each command as a code.
  for (const char* command : {"read_file", "get_file_meta", "probe_text_file"}) {
    auto reply = h.call(command, {{"path", path}});
    EXPECT_EQ(reply.error["code"], "INVALID_ARG") << command;
  }
  auto saved = h.call("save_text_at", {{"path", path}, {"content", "x"}});
  EXPECT_EQ(saved.error["code"], "INVALID_ARG");
  EXPECT_TRUE(names_in(t.path()).empty());
}

// Another process swaps a checked folder for a link to an outside folder in a tight loop while
// files are read, replaced and created through it: nothing outside is read or touched.
TEST(AllowedPath, SwappingAFolderForALinkNeverReachesOutside) {
  TempDir t;
  write_bytes(t / "ws/sub/a.md", "inside");
  write_bytes(t / "out/a.md", "outside");
  // The link lies next to sub, in the same folder, ready to trade places with it.
  fs::create_directory_symlink(t / "out", t / "ws/alt");
  TestHost h;
  allow_root(h.app->state.allowed_roots, t / "ws");
  const std::set<std::string> outside_before = names_in(t / "out");

  int reads_inside = 0, writes_done = 0;
  test::EntrySwapper swapper(t / "ws/sub", t / "ws/alt");
  for (int i = 0; i < 1500; ++i) {
    auto r = h.call("read_file", {{"path", t / "ws/sub/a.md"}});
    // A read may fail while the link is in place; what counts is that a successful one never
    // returns the outside bytes.
    if (r.ok) {
      ASSERT_EQ(r.value["content"], "inside") << "iteration " << i;
      ++reads_inside;
    }
    auto w = h.call("write_file_atomic", {{"path", t / "ws/sub/a.md"}, {"content", "inside"}, {"keepBom", false}});
    // The index modulo 50 reuses names: iteration 0 and iteration 50 both write new-0.md, so new
    // files and existing ones are both covered.
    auto c = h.call("write_file_atomic",
                    {{"path", t / ("ws/sub/new-" + std::to_string(i % 50) + ".md")}, {"content", "new"}, {"keepBom", false}});
    writes_done += w.ok + c.ok;
    // The only failure accepted for the existing file is a denied permission. Failed writes of the
    // new files are simply not counted.
    if (!w.ok) {
      ASSERT_EQ(w.error["code"], "PERMISSION_DENIED") << w.error.dump();
    }
  }
  // These three guard against an empty success, where no swap happened or every operation was
  // refused.
  EXPECT_GT(swapper.swaps(), 100);
  EXPECT_GT(reads_inside, 0);
  EXPECT_GT(writes_done, 0);
  EXPECT_EQ(names_in(t / "out"), outside_before);
  EXPECT_EQ(read_bytes(t / "out/a.md"), "outside");
}

TEST(WriteAtomicTargets, OnlyRegularFilesAreReplaced) {
  TempDir t;
  fs::create_directories(t.path() / "ws");
  ASSERT_EQ(::mkfifo((t / "ws/pipe").c_str(), 0644), 0);
  // Making a device node needs privileges, so the test goes on with the pipe alone where this
  // fails.
  bool have_device = ::mknod((t / "ws/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  AppState s;
  allow_root(s.allowed_roots, t / "ws");
  std::vector<std::string> targets = {"pipe"};
  if (have_device) targets.push_back("null");
  for (const auto& name : targets) {
    // Both overloads, by handle and by plain path, have to refuse.
    for (bool through_handle : {true, false}) {
      auto r = through_handle ? write_atomic(*ensure_allowed(s.allowed_roots, t / ("ws/" + name)), "x") : write_atomic(t / ("ws/" + name), "x");
      ASSERT_FALSE(r) << name;
      EXPECT_EQ(r.error().kind, ErrorKind::Io) << name;
    }
  }
  EXPECT_TRUE(fs::is_fifo(t / "ws/pipe"));
  if (have_device) {
    EXPECT_TRUE(fs::is_character_file(t / "ws/null"));
  }
  // One entry per target, so 1 or 2 depending on the device.
  EXPECT_EQ(names_in(t / "ws").size(), targets.size());  // no temporary file left

  // A hard link is replaced as an entry; the other name keeps the old bytes.
  write_bytes(t / "ws/doc.md", "old");
  // Both names share one inode until the write. The rename points doc.md at a new inode, and
  // other.md still leads to the old one.
  fs::create_hard_link(t / "ws/doc.md", t / "ws/other.md");
  ASSERT_TRUE(write_atomic(*ensure_allowed(s.allowed_roots, t / "ws/doc.md"), "new"));
  EXPECT_EQ(read_bytes(t / "ws/doc.md"), "new");
  EXPECT_EQ(read_bytes(t / "ws/other.md"), "old");
}

TEST(WriteAtomicTargets, OwnerKeptAndSetIdBitsDropped) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing the owner needs root";
  TempDir t;
  std::string target = t / "doc.md";
  write_bytes(target, "old");
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  // Comes after chown, which can clear the set-id bits. 06755 is set-user-ID and set-group-ID on
  // top of 0755, and only 0755 may remain after the write.
  ASSERT_EQ(::chmod(target.c_str(), 06755), 0);
  ASSERT_TRUE(write_atomic(target, "new"));
  auto st = stat_path(target);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->uid, 65534u);
  EXPECT_EQ(st->gid, 65534u);
  EXPECT_EQ(st->mode & 07777, 0755u);
  EXPECT_EQ(read_bytes(target), "new");
}

TEST(RegularFileReader, RefusesSpecialFilesAndFilesBeyondTheLimit) {
  TempDir t;
  ASSERT_EQ(::mkfifo((t / "pipe").c_str(), 0644), 0);
  // Opening follows the link, so the refusal is about the device behind it, which would never
  // reach an end.
  fs::create_symlink("/dev/zero", t.path() / "zero");
  write_bytes(t / "big", "");
  // 17 bytes is one more than the limit of 16, while the file "ok" holds exactly 16 and is read
  // whole.
  fs::resize_file(t / "big", 17);
  write_bytes(t / "ok", "0123456789abcdef");
  // A plain blocking open of a pipe for reading would wait here for a writer that never comes.
  EXPECT_EQ(read_regular_file(t / "pipe", 16).error().kind, ReadFailure::NotRegular);  // does not block
  EXPECT_EQ(read_regular_file(t / "zero", 16).error().kind, ReadFailure::NotRegular);
  EXPECT_EQ(read_regular_file(t.str(), 16).error().kind, ReadFailure::NotRegular);
  EXPECT_EQ(read_regular_file(t / "big", 16).error().kind, ReadFailure::TooLarge);
  EXPECT_EQ(read_regular_file(t / "missing", 16).error().err, ENOENT);
  EXPECT_EQ(read_regular_file(t / "ok", 16).value(), "0123456789abcdef");
}
