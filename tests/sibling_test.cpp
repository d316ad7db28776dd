/*
 * Checks which files count as neighbours of an open file and in what order they come. A name's
 * extension decides its kind, natural comparison decides the order, and list_sibling_files
 * combines the two over the entries of one folder. The listing tests fill a temporary folder and
 * then authorise it on the host's state, because a path outside the allowed roots is refused
 * before any listing.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "lib/paths/path_auth.hpp"
#include "services/files/natural_order.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::Reply;
using tovrin::test::TempDir;
using tovrin::test::TestHost;
using tovrin::test::write_bytes;
namespace fs = std::filesystem;

TEST(NaturalOrder, NumbersByValueLettersWithoutCase) {
  // Each name sorts before the next one.
  const std::vector<std::vector<std::string>> chains = {
      {"a2", "a10", "a10b", "B1"},
      {"x-9", "x09y"},
      {"ch1.md", "ch2.md", "Ch3.md", "ch10.md"},
      {"page 9", "page 010", "page 10a"},
      {"a", "a0", "aa"},
      {"z", "é", "雪"},  // code point order outside ASCII
      {"/b/img2.png", "/a/img10.png"},  // only the last component counts
  };
  // Neighbouring pairs are checked in both directions, so a comparison that answers "less" both
  // ways would fail. natural_compare gives a signed result; natural_cmp is the yes-or-no form that
  // a sort needs.
  for (const auto& chain : chains)
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      EXPECT_LT(natural_compare(chain[i], chain[i + 1]), 0) << chain[i] << " < " << chain[i + 1];
      EXPECT_GT(natural_compare(chain[i + 1], chain[i]), 0) << chain[i + 1] << " > " << chain[i];
      EXPECT_TRUE(natural_cmp(chain[i], chain[i + 1]));
      EXPECT_FALSE(natural_cmp(chain[i + 1], chain[i]));
    }
  // Equal values: equal in natural order, ordered by bytes in the sort.
  EXPECT_EQ(natural_compare("1.md", "01.md"), 0);
  // Leading zeros and letter case do not count in natural_compare, so these names tie. The sort
  // form breaks the tie by bytes: "0" comes before "1" and "A" before "a", which keeps the order
  // of a listing fixed.
  EXPECT_EQ(natural_compare("x7y", "x007y"), 0);
  EXPECT_EQ(natural_compare("A.md", "a.md"), 0);
  EXPECT_TRUE(natural_cmp("01.md", "1.md"));
  EXPECT_FALSE(natural_cmp("1.md", "01.md"));
  EXPECT_TRUE(natural_cmp("A.md", "a.md"));
}

// The extension is lower-cased first, also outside ASCII (ÄÖ gives äö). A name has no kind when
// nothing follows its last dot, when its only dot is the leading one, or when the dot belongs to a
// folder. A null pointer in the table stands for "no kind".
TEST(SiblingKind, PreviewKindThenExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/n/a.md", "md"},         {"/n/b.MARKDOWN", "md"},  {"/n/c.mdx", "md"},      {"/n/d.qd", "qd"},
      {"/n/e.HTM", "html"},      {"/n/f.html", "html"},    {"/n/g.svg", "svg"},     {"/n/h.txt", "ext:txt"},
      {"/n/i.JSON", "ext:json"}, {"/n/p.PNG", "image"},    {"/n/q.webp", "image"},  {"/n/r.pdf", "pdf"},
      {"/n/s.xlsm", "xlsx"},     {"/n/t.docx", "docx"},    {"/n/u.ÄÖ", "ext:äö"},   {"/n/README", nullptr},
      {"/n/notes.", nullptr},    {"/n/.bashrc", nullptr},  {"/n.md/x", nullptr},    {"/", nullptr},
  };
  for (const auto& [path, kind] : cases) {
    if (kind) {
      EXPECT_EQ(sibling_kind(path), std::optional<std::string>(kind)) << path;
    } else {
      EXPECT_EQ(sibling_kind(path), std::nullopt) << path;
    }
  }
}

TEST(SiblingFiles, SameKindInNaturalOrder) {
  TempDir t;
  TestHost h;
  for (const char* name : {"a.md", "b.markdown", "c.mdx", "d.txt", "~$e.md", "._f.md", "~", "ch10.md", "ch2.md",
                           "Ch3.md", "ch1.md", "1.md", "01.md", "p.png", "q.jpg", "r.webp", "s.pdf", "README",
                           "notes.", "other.", "LICENSE"})
    write_bytes(t / name, "x");
  // This folder, the links and the pipe all end in .md but must stay out of the list, even
  // link.md, whose target is listed. The names starting with "~$" or "._" are left out as well.
  fs::create_directory(t / "folder.md");
  fs::create_symlink(t / "a.md", t / "link.md");
  fs::create_symlink(t / "missing.md", t / "dangling.md");
  ::mkfifo((t / "pipe.md").c_str(), 0600);
  allow_root(h.app->state.allowed_roots, t.str());

  struct Case {
    std::string file;
    std::vector<std::string> siblings;
  } cases[] = {
      {"a.md", {"01.md", "1.md", "a.md", "b.markdown", "c.mdx", "ch1.md", "ch2.md", "Ch3.md", "ch10.md"}},
      {"d.txt", {"d.txt"}},
      {"p.png", {"p.png", "q.jpg", "r.webp"}},
      {"s.pdf", {"s.pdf"}},
      {"README", {}},
      {"notes.", {}},
      // The file itself need not be listed: a removed file still finds the others.
      {"gone.mdx", {"01.md", "1.md", "a.md", "b.markdown", "c.mdx", "ch1.md", "ch2.md", "Ch3.md", "ch10.md"}},
  };
  // Files without a kind do not form a group: README gets an empty list although LICENSE lies
  // beside it, and so does "notes." beside "other.".
  for (const Case& c : cases) {
    Reply r = h.call("list_sibling_files", {{"path", t / c.file}});
    ASSERT_TRUE(r.ok) << c.file << ": " << r.error;
    Json expected = Json::array();
    for (const std::string& name : c.siblings) expected.push_back(t / name);
    EXPECT_EQ(r.value, expected) << c.file;
  }
}

// A name that is not UTF-8 comes in the bridge form the tree uses, and that path opens.
TEST(SiblingFiles, NamesThatAreNotUtf8ComeInTheBridgeFormAndOpen) {
  TempDir t;
  TestHost h;
  const std::string raw = "caf\xE9.md";  // Latin-1 bytes
  write_bytes(t / raw, "latin");
  write_bytes(t / "a.md", "a");
  allow_root(h.app->state.allowed_roots, t.str());
  Reply r = h.call("list_sibling_files", {{"path", t / "a.md"}});
  ASSERT_TRUE(r.ok) << r.error;
  // The byte E9 becomes the replacement character followed by its two hex digits. The literal is
  // split because "e9" directly after \xBD would be read as part of that escape.
  const std::string bridge = t / "caf\xEF\xBF\xBD" "e9.md";
  EXPECT_EQ(r.value, Json::array({t / "a.md", bridge}));
  // Sends the listed form back unchanged; the host has to map it to the raw name on disk to find
  // the content.
  Reply opened = h.call("read_file", {{"path", r.value[1]}});
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_EQ(opened.value["content"], "latin");
}

TEST(SiblingFiles, RefusedPaths) {
  TempDir t;
  TestHost h;
  write_bytes(t / "in/a.md", "x");
  write_bytes(t / "out/b.md", "x");
  allow_root(h.app->state.allowed_roots, t / "in");

  Reply denied = h.call("list_sibling_files", {{"path", t / "out/b.md"}});
  EXPECT_EQ(denied.error["code"], "PERMISSION_DENIED");
  // A link inside the authorised folder does not lead the listing outside it.
  fs::create_directory_symlink(t / "out", t / "in/sub");
  // The path looks as if it were inside the root, so the link has to be resolved before the check.
  EXPECT_EQ(h.call("list_sibling_files", {{"path", t / "in/sub/b.md"}}).error["code"], "PERMISSION_DENIED");

  // With the whole tree authorised, the refusal of "/" can only come from its having no parent
  // folder.
  allow_root(h.app->state.allowed_roots, "/");
  Reply root = h.call("list_sibling_files", {{"path", "/"}});
  EXPECT_EQ(root.error, Json({{"code", "INVALID_ARG"}, {"message", "invalid argument: 路径没有父目录: /"}}));
  EXPECT_EQ(h.call("list_sibling_files", {{"path", 7}}).ok, false);
}
