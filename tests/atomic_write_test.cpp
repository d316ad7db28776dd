/*
 * Tests the atomic writer on real files in temporary folders, along with the export function. The
 * usual course is to prepare a target, write it, compare the bytes on disk and look for temporary
 * files left in the folder. Harder cases run the write as an unprivileged user, from several
 * threads at once, or in a child process that is killed while saving. Two tests hook into the
 * writer's check callback to look at, or change, the folder between the preparation of the new
 * bytes and the rename.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <filesystem>
#include <random>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "lib/disk/atomic_write.hpp"
#include "test_support.hpp"
#include "unprivileged.hpp"

using namespace tovrin;
using tovrin::test::read_bytes;
using tovrin::test::TempDir;
using tovrin::test::write_bytes;
namespace fs = std::filesystem;

namespace {

// Finds the writer's temporary files by their name prefix, in this folder only and not below it.
std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with(".tovrin-")) names.push_back(e.path().filename().string());
  return names;
}

mode_t mode_of(const std::string& path) {
  // Zeroed, so a failed stat gives mode 0 and the comparison fails instead of reading garbage.
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Flattens a result to one string, code first, so that run_unprivileged can hand it back and a
// test can compare it whole.
std::string describe(const std::expected<FileStat, AppError>& r) {
  if (r) return "ok";
  return std::string(app_error_code(r.error().kind)) + " " + r.error().message;
}

}  // namespace

TEST(WriteAtomic, CreatesMissingFoldersAndReplacesWholeFiles) {
  TempDir dir;
  std::string target = dir / "a/b/c/doc.md";
  ASSERT_TRUE(write_atomic(target, "first"));
  EXPECT_EQ(read_bytes(target), "first");

  ASSERT_TRUE(write_atomic(target, "second, longer than the first"));
  EXPECT_EQ(read_bytes(target), "second, longer than the first");

  // Going from 29 bytes to none shows that no tail of the old text stays, and that an empty write
  // keeps the file rather than removing it.
  ASSERT_TRUE(write_atomic(target, ""));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
  EXPECT_TRUE(leftovers(dir / "a/b/c").empty());
}

TEST(WriteAtomic, KeepsPermissionBitsOfTheTarget) {
  TempDir dir;
  std::string target = dir / "private.txt";
  write_bytes(target, "old");
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(write_atomic(target, "new"));
  // 0640 is neither the 0600 usual for temporary files nor the 0644 usual for new ones, so a match
  // shows that the bits came from the target.
  EXPECT_EQ(mode_of(target), 0640u);
  EXPECT_EQ(read_bytes(target), "new");
}

TEST(WriteAtomic, WritesThroughASymbolicLink) {
  TempDir dir;
  // The link and the real file lie in different folders, so the test can tell which folder the
  // write took place in and look for leftovers in both.
  std::string real = dir / "real/notes.md";
  std::string link = dir / "links/notes.md";
  write_bytes(real, "old");
  fs::create_directories(dir / "links");
  fs::create_symlink(real, link);

  ASSERT_TRUE(write_atomic(link, "through the link"));
  // Replacing the entry named by the caller would have turned the link into a regular file and
  // left the real one old.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), real);
  EXPECT_EQ(read_bytes(real), "through the link");
  EXPECT_TRUE(leftovers(dir / "links").empty());
  EXPECT_TRUE(leftovers(dir / "real").empty());
}

TEST(WriteAtomic, RelativeTargetsResolveAgainstTheWorkingFolder) {
  TempDir dir;
  fs::path before = fs::current_path();
  fs::current_path(dir.path());
  // A bare name has no folder part at all, whereas the next one also needs its folder created.
  auto bare = write_atomic("bare.txt", "x");
  auto nested = write_atomic("sub/nested.txt", "y");
  // Restored before the assertions: a failing ASSERT returns at once and would leave the following
  // tests in a folder that is about to be deleted.
  fs::current_path(before);
  ASSERT_TRUE(bare) << describe(bare);
  ASSERT_TRUE(nested) << describe(nested);
  EXPECT_EQ(read_bytes(dir / "bare.txt"), "x");
  EXPECT_EQ(read_bytes(dir / "sub/nested.txt"), "y");
}

TEST(WriteAtomic, PathWithoutParentIsRefused) {
  for (std::string target : {"/", ""}) {
    auto r = write_atomic(target, "x");
    ASSERT_FALSE(r);
    // The message ends with the target as given, so for the empty path nothing follows the colon
    // and space.
    EXPECT_EQ(r.error(), AppError::invalid_arg("路径没有父目录: " + target));
  }
}

// Replacing a target without write permission fails at the rename and changes nothing.
TEST(WriteAtomic, ReadOnlyTargetAndFolderTargetFailAtTheRename) {
  TempDir dir;
  std::string readonly = dir / "readonly.txt";
  write_bytes(readonly, "keep me");
  ::chmod(readonly.c_str(), 0444);
  auto r = write_atomic(readonly, "lost");
  ASSERT_FALSE(r);
  // The rename call itself asks for write permission on the folder, not on the file, so this
  // refusal comes from the writer's own look at the target.
  EXPECT_EQ(r.error(), AppError::io("原子写落盘失败: Permission denied (os error 13)"));
  EXPECT_EQ(read_bytes(readonly), "keep me");

  fs::create_directories(dir / "folder");
  auto f = write_atomic(dir / "folder", "x");
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().kind, ErrorKind::Io);
  // Only the start of the message is fixed; the system's reason that follows is left open.
  EXPECT_TRUE(f.error().message.starts_with("原子写落盘失败: ")) << f.error().message;
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(WriteAtomic, FolderWithoutWritePermissionNamesTheTemporaryPath) {
  TempDir dir;
  // This is 0755: the other user may enter and list the folder but not create a file in it.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  std::string target = dir / "doc.md";
  write_bytes(target, "old");
  auto out = test::run_unprivileged([&] { return describe(write_atomic(target, "new")); });
  if (!out) GTEST_SKIP() << "cannot drop to an unprivileged user";
  // The failure comes when the temporary file is created, so the message names that path: the
  // prefix, six letters or digits and .tmp. The code is a denied permission, not the I/O error of
  // the rename step.
  std::regex expected("PERMISSION_DENIED Permission denied \\(os error 13\\) at path \"" + dir.str() +
                      "/\\.tovrin-[A-Za-z0-9]{6}\\.tmp\"");
  EXPECT_TRUE(std::regex_match(*out, expected)) << *out;
  EXPECT_EQ(read_bytes(target), "old");
}

// Without write permission on the file itself, a writable folder does not let another user replace it.
TEST(WriteAtomic, TargetOfAnotherUserIsRefused) {
  TempDir dir;
  // Everyone may create and rename in this folder, so only the file's 0644 stands in the way.
  fs::permissions(dir.path(), fs::perms::all);
  std::string target = dir / "roots.md";
  write_bytes(target, "root's");
  ::chmod(target.c_str(), 0644);
  auto out = test::run_unprivileged([&] { return describe(write_atomic(target, "nobody's")); });
  if (!out) GTEST_SKIP() << "cannot drop to an unprivileged user";
  // The same text as for the read-only target above, as both are stopped at the rename step.
  EXPECT_EQ(*out, "IO_ERROR 原子写落盘失败: Permission denied (os error 13)");
  EXPECT_EQ(read_bytes(target), "root's");
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(WriteAtomic, ConcurrentWritersLeaveOneWholeVersion) {
  TempDir dir;
  std::string target = dir / "shared.txt";
  std::vector<std::string> versions;
  // Eight versions of 64 KiB, each one letter repeated, so a mix of two writers would equal none
  // of them.
  for (char c = 'a'; c < 'a' + 8; ++c) versions.emplace_back(64 * 1024, c);
  std::vector<std::thread> writers;
  // The threads keep references to the strings, so the vector is complete before the first one
  // starts and is not changed afterwards.
  for (const auto& v : versions)
    writers.emplace_back([&target, &v] {
      for (int i = 0; i < 20; ++i) ASSERT_TRUE(write_atomic(target, v));
    });
  for (auto& t : writers) t.join();
  // Which writer comes last is open; the file only has to equal one of the versions.
  EXPECT_NE(std::find(versions.begin(), versions.end(), read_bytes(target)), versions.end());
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

// A child saves two versions in a loop and is killed at random moments: the target is
// always one whole version, never empty or a mix.
TEST(WriteAtomic, KilledWriterNeverLeavesAPartialTarget) {
  TempDir dir;
  std::string target = dir / "doc.md";
  // The versions differ in letter and in length, so a cut-off file and a mixed one are both
  // recognised.
  const std::string a(300 * 1024, 'A');
  const std::string b(200 * 1024, 'B');
  write_bytes(target, a);
  // The fixed seed repeats the same delays of up to 20 ms in each run, though the point where the
  // kill lands still depends on scheduling.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> delay_us(0, 20000);
  for (int round = 0; round < 40; ++round) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Starts with b because the target holds a at first, so the first save already changes it. A
      // failed save ends the child with _exit, which skips the exit handlers inherited from the
      // test process.
      for (bool first = true;; first = !first)
        if (!write_atomic(target, first ? b : a)) ::_exit(1);
    }
    ::usleep(static_cast<useconds_t>(delay_us(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that ended through _exit(1) was not killed by a signal, so a failing writer is
    // caught here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in round " << round;
    std::string now = read_bytes(target);
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    // A kill between naming the temporary file and renaming it can leave that file behind. This is
    // not a failure, and it is removed so that the next round starts clean.
    for (const auto& name : leftovers(dir.path())) fs::remove(dir.path() / name);
  }
}

// The new bytes have no name in the folder while they are written, synced and checked, so a
// writer killed then leaves nothing behind; they get one only for the rename.
TEST(WriteAtomic, TheNewBytesAreUnnamedUntilTheRename) {
  TempDir dir;
  std::string target = dir / "doc.md";
  write_bytes(target, "old");
  std::vector<std::string> seen_during;
  WriteOptions options;
  // The writer calls this when the new bytes are ready but not yet in place, so the listing shows
  // the folder at just that moment.
  options.check = [&](int, const FileStat&) -> std::expected<void, AppError> {
    for (const auto& e : fs::directory_iterator(dir.path())) seen_during.push_back(e.path().filename().string());
    return {};
  };
  ASSERT_TRUE(write_atomic(target, std::string(1 << 20, 'n'), options));
  // One entry also shows that the check ran exactly once, since each call would add its listing.
  EXPECT_EQ(seen_during, std::vector<std::string>{"doc.md"});
  EXPECT_EQ(read_bytes(target), std::string(1 << 20, 'n'));
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

// Another program changes the target after the check said yes and before the rename: the
// rename finds it and keeps that program's file, asking the check about it again.
TEST(WriteAtomic, AChangeJustAfterTheCheckIsKept) {
  // Two ways to change the target: the first puts another inode under the name, the second keeps
  // the inode and grows it from 3 to 14 bytes.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> outside;
  } cases[] = {
      {"replaced by a rename", [](const std::string& target) {
         write_bytes(target + ".theirs", "theirs");
         fs::rename(target + ".theirs", target);
       }},
      {"written in place", [](const std::string& target) { write_bytes(target, "theirs, longer"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string target = dir / "doc.md";
    write_bytes(target, "old");
    int asked = 0;
    WriteOptions options;
    // Yes to the file as it was; the outside change lands right after the first answer.
    options.check = [&](int fd, const FileStat&) -> std::expected<void, AppError> {
      char buf[64];
      // Reads from offset 0 without moving the position of the writer's descriptor.
      ssize_t n = ::pread(fd, buf, sizeof buf, 0);
      // The change comes after the bytes were read, so the first answer still rests on "old" and
      // is yes.
      if (++asked == 1) c.outside(target);
      if (std::string_view(buf, n > 0 ? static_cast<std::size_t>(n) : 0) == "old") return {};
      return std::unexpected(AppError::conflict("changed"));
    };
    auto r = write_atomic(target, "mine", options);
    EXPECT_EQ(describe(r), "CONFLICT changed");
    // The second question is about the changed file. It no longer reads "old", so the check's own
    // conflict becomes the result of the write.
    EXPECT_EQ(asked, 2);
    EXPECT_NE(read_bytes(target), "mine");
    EXPECT_TRUE(read_bytes(target).starts_with("theirs"));
    EXPECT_TRUE(leftovers(dir.path()).empty());
  }
}

TEST(WriteExportFile, AnswersThePathAsGiven) {
  TempDir dir;
  // The "." in the middle shows that the answer repeats the caller's spelling and not a normalised
  // path.
  std::string target = dir.str() + "/out/./page.html";
  auto r = write_export_file(target, "<html></html>");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, target);
  EXPECT_EQ(read_bytes(dir / "out/page.html"), "<html></html>");

  // The root has no parent folder, so the export is refused with the same kind of error as a
  // direct write.
  auto bad = write_export_file("/", "x");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ErrorKind::InvalidArg);
}
