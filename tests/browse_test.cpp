/*
 * Checks the folder listing behind the `browse_dirs` command: how a typed path is normalised, what
 * is listed and in which order, and which error a bad path gives. Most tests build a small tree in
 * a temporary folder, send the arguments through a fresh host and compare the JSON that comes
 * back. Two go beneath the command, one to the normalising function and one to the body that takes
 * a default start folder. The permission test has to run its call as another user, and is skipped
 * where that is not possible.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <sys/stat.h>

#include "commands/browse_cmd.hpp"
#include "test_support.hpp"
#include "unprivileged.hpp"

using namespace tovrin;
using tovrin::test::keys;
using tovrin::test::Reply;
using tovrin::test::TempDir;
using tovrin::test::TestHost;
using tovrin::test::write_bytes;
namespace fs = std::filesystem;

namespace {

// The order of the list is kept, so comparing the result checks the sorting as well as the
// content.
std::vector<std::string> names(const Json& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e["name"].get<std::string>());
  return out;
}

// Each call gets its own host, so no state passes from one request to the next. Failures come back
// in the reply, and it is up to the test to look at `ok`.
Reply browse(const Json& args) {
  TestHost h;
  return h.call("browse_dirs", args);
}

}  // namespace

// None of these paths is created first. A ".." at the root stays there: in "/a/../../b" the first
// one removes "a", the second has nothing left to remove, and the result is "/b". A backslash is
// an ordinary character of a name, and case is kept.
TEST(BrowsePath, Normalises) {
  struct Case {
    const char* typed;
    const char* normal;
  };
  // The list type has to be spelled out, since a loop cannot deduce it from nested braces.
  for (const Case& c : std::initializer_list<Case>{
           {"/", "/"},
           {"/home/./me/../me/", "/home/me"},
           {"//srv//data///", "/srv/data"},
           {"/../..", "/"},
           {"/a/../../b", "/b"},
           {"/a/b/..", "/a"},
           {"/Docs/Notes.MD", "/Docs/Notes.MD"},
           {"/a\\b", "/a\\b"},
       })
    EXPECT_EQ(normalize_browse_path(c.typed), c.normal) << c.typed;
}

TEST(BrowseDirs, ListsFoldersSortedWithResultKeysInOrder) {
  TempDir dir;
  for (const char* d : {"b", "a", "B", "Äpfel", ".config"}) fs::create_directory(dir / d);
  write_bytes(dir / "note.md", "x");
  // The blanks around the path and the trailing "/./" must both disappear before the folder is
  // looked up.
  Reply r = browse({{"path", "  " + dir.str() + "/./  "}});
  ASSERT_TRUE(r.ok) << r.error.dump();
  EXPECT_EQ(keys(r.value), (std::vector<std::string>{"path", "parent", "dirs", "files", "selected", "places", "roots",
                                                     "truncated"}));
  EXPECT_EQ(r.value["path"], dir.str());
  EXPECT_EQ(r.value["parent"], dir.path().parent_path().string());
  // Lowercased order; B and b tie and then go by their exact bytes.
  EXPECT_EQ(names(r.value["dirs"]), (std::vector<std::string>{".config", "a", "B", "b", "Äpfel"}));
  // The folder does hold note.md, but files are listed only on request, and the key is there even
  // when the list is empty.
  EXPECT_EQ(r.value["files"], Json::array());
  EXPECT_EQ(r.value["selected"], nullptr);
  const Json& first = r.value["dirs"][0];
  EXPECT_EQ(keys(first), (std::vector<std::string>{"name", "path", "hidden"}));
  EXPECT_EQ(first["path"], dir / ".config");
  EXPECT_EQ(first["hidden"], true);
  EXPECT_EQ(r.value["dirs"][1]["hidden"], false);
  EXPECT_EQ(r.value["roots"][0], (Json{{"name", "/"}, {"path", "/"}, {"kind", "root"}, {"hidden", false}}));
}

TEST(BrowseDirs, RootHasNoParent) {
  Reply r = browse({{"path", "/"}});
  ASSERT_TRUE(r.ok) << r.error.dump();
  EXPECT_EQ(r.value["path"], "/");
  EXPECT_EQ(r.value["parent"], nullptr);
}

// A file, or a name not there yet, lists its folder with the name selected, but only with the flag.
TEST(BrowseDirs, FileAndMissingNameSelectInTheirFolder) {
  TempDir dir;
  write_bytes(dir / "a.md", "x");
  // The two flags cover different cases: `include_files` allows an existing file, `allow_missing`
  // a name that does not exist. Neither stands in for the other, and the last row shows that only
  // the final name may be missing, not the folder it would be in.
  struct Case {
    std::string path;
    bool include_files, allow_missing;
    bool ok;
  };
  for (const Case& c : std::initializer_list<Case>{
           {dir / "a.md", true, false, true},
           {dir / "new.md", false, true, true},
           {dir / "a.md", false, false, false},
           {dir / "new.md", true, false, false},
           {dir / "nowhere/new.md", false, true, false},
       }) {
    Reply r = browse({{"path", c.path}, {"includeFiles", c.include_files}, {"allowMissing", c.allow_missing}});
    ASSERT_EQ(r.ok, c.ok) << c.path << " " << r.error.dump();
    if (c.ok) {
      EXPECT_EQ(r.value["path"], dir.str());
      EXPECT_EQ(r.value["selected"], c.path);
    } else {
      // The kind of the error supplies the English start of the message. The rest is its detail,
      // ending with the path as it was asked for.
      EXPECT_EQ(r.error, (Json{{"code", "NOT_FOUND"}, {"message", "path not found: 路径不存在: " + c.path}}));
    }
  }
}

TEST(BrowseDirs, RefusesPathsThatAreNotAbsolute) {
  // The tilde is not expanded, and a drive letter does not make a path absolute here.
  for (const char* path : {"notes", "./x", "~/x", "C:\\x"}) {
    Reply r = browse({{"path", path}});
    EXPECT_EQ(r.error, (Json{{"code", "INVALID_ARG"}, {"message", "invalid argument: 请输入完整路径"}})) << path;
  }
}

TEST(BrowseDirs, WithoutPathStartsAtTheDefaultFolder) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  // The body is called directly so that the test can choose the start folder. That folder is
  // normalised like a typed path: "/sub/.." leads back to the temporary folder.
  auto r = browse_dirs_body({.path = std::nullopt, .default_start = dir.str() + "/sub/.."});
  ASSERT_TRUE(r) << app_error_message(r.error());
  EXPECT_EQ((*r)["path"], dir.str());
  EXPECT_EQ((*r)["selected"], nullptr);
}

TEST(BrowseDirs, FollowsLinksToClassifyAndLeavesDanglingOnesOut) {
  TempDir dir;
  fs::create_directory(dir / "real");
  write_bytes(dir / "file.txt", "x");
  fs::create_directory_symlink(dir / "real", dir / "to-dir");
  fs::create_symlink(dir / "file.txt", dir / "to-file");
  // The target never exists, so the link can be classed neither as folder nor as file. It is
  // dropped without failing the listing.
  fs::create_symlink(dir / "gone", dir / "dangling");
  Reply r = browse({{"path", dir.str()}, {"includeFiles", true}});
  ASSERT_TRUE(r.ok) << r.error.dump();
  EXPECT_EQ(names(r.value["dirs"]), (std::vector<std::string>{"real", "to-dir"}));
  EXPECT_EQ(names(r.value["files"]), (std::vector<std::string>{"file.txt", "to-file"}));
}

TEST(BrowseDirs, CutsFoldersAndFilesAtAThousandEachAfterSorting) {
  TempDir dir;
  // Folders are created from d1499 down to d0000, the reverse of the sorted order. A cut made
  // before sorting could therefore keep the wrong thousand, while a cut after it keeps d0000 to
  // d0999.
  for (int i = 0; i < 1500; ++i) fs::create_directory(dir / fmt::format("d{:04}", 1499 - i));
  for (int i = 0; i < 10; ++i) write_bytes(dir / fmt::format("f{}", i), "");
  Reply r = browse({{"path", dir.str()}, {"includeFiles", true}});
  ASSERT_TRUE(r.ok) << r.error.dump();
  ASSERT_EQ(r.value["dirs"].size(), 1000u);
  EXPECT_EQ(r.value["dirs"][0]["name"], "d0000");
  EXPECT_EQ(r.value["dirs"][999]["name"], "d0999");
  // Files have a limit of their own, so all ten remain although the folders were cut. One list
  // being cut is enough to set `truncated`.
  EXPECT_EQ(r.value["files"].size(), 10u);
  EXPECT_EQ(r.value["truncated"], true);

  Reply folders_only = browse({{"path", dir / "d0001"}});
  EXPECT_EQ(folders_only.value["truncated"], false);
}

TEST(BrowseDirs, UnreadableFolderIsPermissionDenied) {
  TempDir dir;
  // Others may enter the temporary folder, so that the refusal comes from `locked` itself and not
  // from the folder above it.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
  std::string locked = dir / "locked";
  fs::create_directory(locked);
  ::chmod(locked.c_str(), 0700);
  // Root passes permission checks, so the call has to run as an ordinary user for the refusal to
  // appear.
  auto out = test::run_unprivileged([&] { return browse({{"path", locked}}).error.dump(); });
  if (!out) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(*out, (Json{{"code", "PERMISSION_DENIED"}, {"message", "permission denied: Permission denied (os error 13)"}}).dump());
}
