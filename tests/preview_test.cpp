/*
 * Tests how a preview kind is chosen from a file name and how the preview commands treat files and
 * folders. The first test calls preview_kind directly, and the others send commands through a
 * TestHost with folders in a temporary directory. Two pieces of state matter: the allowed roots in
 * the application, which the probe checks, and the asset scope in the shell, which allow_asset_dir
 * extends together with those roots. The last test counts open descriptors, because a folder in
 * the scope is kept open.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/preview_cmd.hpp"
#include "lib/paths/path_auth.hpp"
#include "services/files/file_kinds.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::Reply;
using tovrin::test::TempDir;
using tovrin::test::TestHost;

// The last extension of the last component decides, in either case: a.tar.png is an image, while
// the dot in the folder "/x.pdf" has no effect. A name such as ".png" is a hidden file without an
// extension. Different extensions can share a kind, as xlsm and xlsx do.
TEST(PreviewKind, ByExtensionOfTheName) {
  struct Case {
    const char* path;
    const char* kind;  // null: no preview kind
  } cases[] = {
      {"/x/Report.PDF", "pdf"}, {"/x/book.xlsm", "xlsx"}, {"/x/b.XLSX", "xlsx"}, {"/x/a.docx", "docx"},
      {"/x/p.jpeg", "image"},   {"/x/i.ICO", "image"},    {"/x/a.svg", nullptr},  {"/x/a.doc", nullptr},
      {"/x/README", nullptr},   {"/x/.png", nullptr},     {"/x.pdf/name", nullptr}, {"/x/a.tar.png", "image"},
  };
  for (const auto& c : cases) {
    auto kind = preview_kind(c.path);
    // The null pointer needs its own branch, because a std::string must not be built from it.
    if (c.kind) {
      EXPECT_EQ(kind, std::optional<std::string>(c.kind)) << c.path;
    } else {
      EXPECT_EQ(kind, std::nullopt) << c.path;
    }
  }
}

TEST(PreviewCommands, ProbeChecksAuthorisation) {
  TempDir t;
  TestHost h;
  Reply denied = h.call("probe_preview_kind", {{"path", t / "a.pdf"}});
  EXPECT_EQ(denied.error["code"], "PERMISSION_DENIED");
  allow_root(h.app->state.allowed_roots, t.str());
  // a.pdf is not created in this test. The answer comes from the name once the folder is
  // authorised.
  EXPECT_EQ(h.call("probe_preview_kind", {{"path", t / "a.pdf"}}).value, Json("pdf"));
  EXPECT_EQ(h.call("probe_preview_kind", {{"path", t / "a.md"}}).value, Json(nullptr));
}

TEST(PreviewCommands, PreviewDocumentsStayInTheirFolder) {
  TempDir t;
  TestHost h;
  h.app->config_dir_override = t / "cfg";
  // No root is granted here. The caller gives a bare name and the command builds the path under
  // the configuration folder, which is why the name is checked so strictly.
  Reply w = h.call("write_preview_doc", {{"name", "p-notes-1"}, {"html", "<p>雪</p>"}});
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(w.value, Json(t / "cfg/preview/p-notes-1.html"));
  EXPECT_EQ(tovrin::test::read_bytes(t / "cfg/preview/p-notes-1.html"), "<p>雪</p>");
  EXPECT_TRUE(h.call("write_preview_doc", {{"name", std::string(96, 'a')}, {"html", ""}}).ok);

  // The longest valid name has 96 characters, so 97 is the first length refused. The others try
  // the empty name, a space, path separators and a letter outside ASCII. The message quotes the
  // name as given.
  for (std::string bad : {std::string(""), std::string(97, 'a'), std::string("a b"), std::string("../x"),
                          std::string("a/b"), std::string("雪")}) {
    Reply r = h.call("write_preview_doc", {{"name", bad}, {"html", "x"}});
    EXPECT_EQ(r.error, Json({{"code", "INVALID_ARG"}, {"message", "invalid argument: 预览名不合法: " + bad}})) << bad;
  }
  EXPECT_EQ(h.call("delete_preview_doc", {{"name", "p-notes-1"}}).value, Json(nullptr));
  EXPECT_FALSE(std::filesystem::exists(t / "cfg/preview/p-notes-1.html"));
  // Deleting a document that does not exist succeeds, so a caller may delete twice.
  EXPECT_EQ(h.call("delete_preview_doc", {{"name", "never-written"}}).value, Json(nullptr));
}

TEST(PreviewCommands, AllowAssetDirAuthorisesExistingFoldersOnly) {
  TempDir t;
  TestHost h;
  tovrin::test::write_bytes(t / "docs/a.md", "a");
  Reply file = h.call("allow_asset_dir", {{"dir", t / "docs/a.md"}});
  EXPECT_EQ(file.error, Json({{"code", "NOT_FOUND"}, {"message", "path not found: 目录不存在: " + (t / "docs/a.md")}}));
  EXPECT_EQ(h.call("allow_asset_dir", {{"dir", t / "missing"}}).error["code"], "NOT_FOUND");
  // The two refused calls must leave the scope as it was, with no entry added.
  EXPECT_TRUE(h.shell.asset_scope().empty());

  Reply ok = h.call("allow_asset_dir", {{"dir", t / "docs/."}});
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(h.shell.asset_scope(), std::vector<std::string>{t / "docs"});
  // The one call also authorises the folder for the file commands, including files not yet created
  // in it.
  EXPECT_TRUE(ensure_allowed(h.app->state.allowed_roots, t / "docs/new.md").has_value());
}

namespace {

// Reading /proc/self/fd opens a descriptor that is listed too. The number is therefore useful only
// in comparison with another call of this function.
std::size_t open_descriptors() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                std::filesystem::directory_iterator{}));
}

}  // namespace

// Each opened document names its folder: one already in the scope, or below one of its
// folders, keeps nothing more open, and a folder above the scope's folders takes their place.
TEST(PreviewCommands, AllowAssetDirKeepsOneOpenFolderPerBranch) {
  TempDir t;
  TestHost h;
  for (const char* name : {"docs/a/deep/x.md", "docs/b/y.md"}) tovrin::test::write_bytes(t / name, "x");
  ASSERT_TRUE(h.call("allow_asset_dir", {{"dir", t / "docs/a"}}).ok);
  // Taken after the first grant, so the count includes the one folder that is kept open.
  const std::size_t before = open_descriptors();
  // Four spellings that docs/a already covers. The third resolves to docs/a itself.
  const std::string again[] = {t / "docs/a", t / "docs/a/deep", t / "docs/a/./deep/..", t / "docs/a/deep"};
  // A descriptor kept per call would raise the count by 500.
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(h.call("allow_asset_dir", {{"dir", again[i % 4]}}).ok) << i;
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(h.shell.asset_scope(), std::vector<std::string>{t / "docs/a"});

  ASSERT_TRUE(h.call("allow_asset_dir", {{"dir", t / "docs/b"}}).ok);
  ASSERT_TRUE(h.call("allow_asset_dir", {{"dir", t / "docs"}}).ok);
  EXPECT_EQ(h.shell.asset_scope(), std::vector<std::string>{t / "docs"});
  // docs has replaced both docs/a and docs/b, so one folder is open again, as in the first count.
  EXPECT_EQ(open_descriptors(), before);
}
