/*
 * Checks the rules that decide which paths a command may touch, from plain path arithmetic up to
 * the shared list of allowed roots. The first tests compare paths as text, component by component.
 * The others build real folders and links in a temporary directory, grant some of them with
 * allow_root or allow_parent_of and then ask ensure_allowed. Each of these tests has its own
 * AppState, whose allowed_roots list carries the grants from one call to the next, so a folder
 * must exist and be granted before a check can succeed. The last two cover a poisoned list and
 * many threads at once.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "lib/paths/path_auth.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> roots(const AppState& s) {
  return allowed_root_paths(s.allowed_roots);
}

bool allowed(const AppState& s, const std::string& p) { return ensure_allowed(s.allowed_roots, p).has_value(); }

}  // namespace

// "/a/bc" starts with the bytes of "/a/b", but its second component is "bc" and not "b", so it is
// not under it. Repeated slashes and "." do not count as components, a path is under itself, and a
// relative path is not under an absolute one.
TEST(PathComponents, UnderIsComponentWiseNotBytePrefix) {
  struct Case {
    const char* inner;
    const char* outer;
    bool under;
  } cases[] = {
      {"/a/b", "/a/b", true},     {"/a/b/c", "/a/b", true},  {"/a/bc", "/a/b", false},
      {"/a", "/a/b", false},      {"/a//b/./c", "/a/b", true}, {"/x/a/b", "/a", false},
      {"/anything", "/", true},   {"a/b", "/a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(path_is_under(c.inner, c.outer), c.under) << c.inner << " under " << c.outer;
}

TEST(PathComponents, ParentAndLastName) {
  EXPECT_EQ(parent_of("/a/b.md"), "/a");
  EXPECT_EQ(parent_of("/a.md"), "/");
  // An empty parent and no parent are different answers: a bare name gives "", the root gives
  // nullopt. allow_parent_of has to cope with the empty one.
  EXPECT_EQ(parent_of("b.md"), "");
  EXPECT_EQ(parent_of("/"), std::nullopt);
  EXPECT_EQ(parent_of("dir/"), "");
  EXPECT_EQ(last_name("/a/.."), std::nullopt);
  EXPECT_EQ(last_name("/"), std::nullopt);
  EXPECT_EQ(last_name("/a/b.md"), "b.md");
}

TEST(PathAuth, NestedFoldersCollapseToTheOuter) {
  TempDir t;
  fs::create_directories(t.path() / "docs/sub");
  fs::create_directories(t.path() / "docs/a");
  fs::create_directories(t.path() / "docs/b");
  AppState s;
  allow_root(s.allowed_roots, t / "docs");
  // The outer folder is already in the list and covers this one, so nothing is added.
  allow_root(s.allowed_roots, t / "docs/sub");
  EXPECT_EQ(roots(s), std::vector<std::string>{t / "docs"});

  AppState s2;
  allow_root(s2.allowed_roots, t / "docs/a");
  allow_root(s2.allowed_roots, t / "docs/b");
  EXPECT_EQ(roots(s2).size(), 2u);
  // Here the outer folder comes last and takes the place of both entries, so the order of the
  // grants does not change the result.
  allow_root(s2.allowed_roots, t / "docs");
  EXPECT_EQ(roots(s2), std::vector<std::string>{t / "docs"});
}

TEST(PathAuth, MissingFolderAddsNothingUntilItExists) {
  TempDir t;
  AppState s;
  // The request is not remembered. Creating the folder later grants nothing until allow_root is
  // called again.
  allow_root(s.allowed_roots, t / "later");
  EXPECT_TRUE(roots(s).empty());
  fs::create_directory(t.path() / "later");
  allow_root(s.allowed_roots, t / "later");
  EXPECT_EQ(roots(s), std::vector<std::string>{t / "later"});
}

TEST(PathAuth, ChecksFollowCanonicalForms) {
  TempDir t;
  fs::create_directories(t.path() / "docs");
  // This folder must exist, so that docs2/a.md is refused for lying outside docs and not because
  // its parent is absent.
  fs::create_directories(t.path() / "docs2");
  fs::create_directories(t.path() / "outside");
  tovrin::test::write_bytes(t / "docs/a.md", "a");
  tovrin::test::write_bytes(t / "outside/secret.md", "s");
  tovrin::test::write_bytes(t / "x.md", "x");
  fs::create_symlink(t / "outside", t.path() / "docs/link-out");
  fs::create_symlink(t / "outside/secret.md", t.path() / "docs/secret-link.md");
  fs::create_symlink(t / "docs", t.path() / "outside/link-in");
  // By its name this looks like a new file in an allowed folder, but writing through the link
  // would create a file in "outside".
  fs::create_symlink(t / "outside/missing.md", t.path() / "docs/dangling.md");

  AppState s;
  allow_root(s.allowed_roots, t / "docs");
  struct Case {
    std::string path;
    bool allowed;
  } cases[] = {
      {t / "docs/a.md", true},
      {t / "docs/new.md", true},                 // not yet existing, parent authorised
      {t / "docs/NewFolder/new.md", false},      // parent missing too
      {t / "docs2/a.md", false},                 // sibling with a longer name
      {t / "docs/../x.md", false},               // ".." leaves the folder
      {t / "docs/link-out/secret.md", false},    // link inside pointing outside
      {t / "docs/secret-link.md", false},
      {t / "docs/dangling.md", false},           // a dangling link is not a new file
      {t / "outside/link-in/a.md", true},        // link outside pointing inside
      {t / "docs/./a.md", true},
      {t.str() + "//docs///a.md", true},
  };
  for (const auto& c : cases) EXPECT_EQ(allowed(s, c.path), c.allowed) << c.path;
}

TEST(PathAuth, DenialQuotesThePathAsPassed) {
  AppState s;
  // The list is empty, so the path is refused. The message must hold the text just as it was
  // passed, with "relative/.." not reduced.
  auto r = ensure_allowed(s.allowed_roots, "relative/../x.md");
  ASSERT_FALSE(r);
  EXPECT_EQ(app_error_to_json(r.error()).dump(),
            R"({"code":"PERMISSION_DENIED","message":"permission denied: 路径未授权（请先打开所在目录或工作区）: relative/../x.md"})");
}

TEST(PathAuth, ParentOfAFileAndAllowingAFile) {
  TempDir t;
  tovrin::test::write_bytes(t / "d/f.md", "f");
  tovrin::test::write_bytes(t / "d/g.md", "g");
  AppState s;
  allow_root(s.allowed_roots, t / "d/f.md");  // a file as an entry covers only itself
  EXPECT_TRUE(allowed(s, t / "d/f.md"));
  EXPECT_FALSE(allowed(s, t / "d/g.md"));
  // The parent covers the entry for d/f.md made above, so the list shrinks to the folder alone.
  allow_parent_of(s.allowed_roots, t / "d/g.md");
  EXPECT_EQ(roots(s), std::vector<std::string>{t / "d"});
  allow_parent_of(s.allowed_roots, "bare-name.md");  // empty parent authorises nothing
  EXPECT_EQ(roots(s).size(), 1u);
}

TEST(PathAuth, PoisonedLocksDenyAndAddNothing) {
  TempDir t;
  AppState s;
  allow_root(s.allowed_roots, t.str());
  // An exception that leaves the write callback reaches the caller and marks the list as poisoned.
  EXPECT_THROW(s.allowed_roots.write([](std::vector<KeptRoot>&) { throw std::runtime_error("boom"); }),
               std::runtime_error);
  EXPECT_TRUE(s.allowed_roots.is_poisoned());
  // The parent folder was granted before the exception, yet the answer is no: a list that may be
  // half changed authorises nothing.
  EXPECT_FALSE(allowed(s, t / "a.md"));
  fs::create_directory(t.path() / "sub");
  allow_root(s.allowed_roots, t / "sub");  // must not crash or add
  EXPECT_FALSE(s.allowed_roots.read([](const auto&) { return 0; }).has_value());
}

TEST(PathAuth, ManyThreadsAddAndCheckAtOnce) {
  TempDir t;
  constexpr int kFolders = 32;
  for (int i = 0; i < kFolders; ++i) fs::create_directories(t.path() / ("f" + std::to_string(i)) / "inner");
  AppState s;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int i = 0; i < kFolders; ++i) {
    threads.emplace_back([&, i] {
      std::string outer = t / ("f" + std::to_string(i));
      // Granting the inner folder first makes the second call replace an entry while other threads
      // are adding theirs, which is where an entry could be lost or doubled.
      allow_root(s.allowed_roots, outer + "/inner");
      allow_root(s.allowed_roots, outer);
      // x.md does not exist. It is allowed because its parent does exist and lies under a granted
      // folder.
      if (!allowed(s, outer + "/inner/x.md")) ++wrong;
      if (allowed(s, t / "elsewhere.md")) ++wrong;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  auto list = roots(s);
  // There are 64 grants but 32 entries, since each inner folder has given way to its outer one.
  EXPECT_EQ(list.size(), static_cast<size_t>(kFolders));
  for (const auto& a : list) {
    for (const auto& b : list) {
      // The addresses are compared to leave out the element itself, because a path counts as being
      // under itself.
      if (&a != &b) {
        EXPECT_FALSE(path_is_under(a, b)) << a << " nested in " << b;
      }
    }
  }
}
