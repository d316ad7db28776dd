/*
 * Checks the rules for entry names and the workspace listing: its order, depth limits, skipped
 * entries, node fields and total size. Some tests call the helpers directly, such as
 * validate_entry_name, sort_tree_nodes and tree_depth_limit. The others build a folder on disk,
 * call list_workspace_tree through a test host and inspect the JSON tree with the small recursive
 * helpers below. Listing also authorises the root, which a later create_entry call confirms.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include <filesystem>
#include <functional>

#include "commands/entry_names.hpp"
#include "commands/workspace_tree.hpp"
#include "lib/paths/path_auth.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::TempDir;
using tovrin::test::TestHost;
using tovrin::test::write_bytes;
namespace fs = std::filesystem;

namespace {

// The names of a listing's children, in order, with "/" after folders.
std::vector<std::string> child_names(const Json& node) {
  std::vector<std::string> out;
  for (const Json& c : node["children"])
    out.push_back(c["name"].get<std::string>() + (c["kind"] == "dir" ? "/" : ""));
  return out;
}

// Returns a reference into the given tree, so that tree must outlive the result. A missing name
// throws, which fails the test at once.
const Json& child(const Json& node, const std::string& name) {
  for (const Json& c : node["children"])
    if (c["name"] == name) return c;
  throw std::runtime_error("no child " + name);
}

// Counts the nodes below the given one and leaves out the node itself. Files have null children
// and so end the recursion.
std::size_t count_nodes(const Json& node) {
  std::size_t n = 0;
  if (node["children"].is_array())
    for (const Json& c : node["children"]) n += 1 + count_nodes(c);
  return n;
}

// Counts levels below the node: 0 for a file or an empty folder, 1 for a folder that holds only
// those.
int depth_of(const Json& node) {
  int deepest = 0;
  if (node["children"].is_array())
    for (const Json& c : node["children"]) deepest = std::max(deepest, 1 + depth_of(c));
  return deepest;
}

}  // namespace

TEST(EntryNames, RulesInTheirOrder) {
  // Some names break two rules, and the message shows which is tested first: what?. has both a
  // forbidden character and a final dot. The name with a NUL is built with its length, 3, because
  // a plain literal would end at the NUL. Reserved names match in any case and are judged by the
  // part before the first dot, so aux.tar.gz is refused.
  const std::pair<std::string, std::string> refused[] = {
      {"", "名称不能为空"},
      {"   ", "名称不能为空"},
      {"\t\u3000", "名称不能为空"},
      {"a<b", "名称含非法字符: a<b"},
      {"a/b", "名称含非法字符: a/b"},
      {std::string("a\0b", 3), "名称含非法字符: " + std::string("a\0b", 3)},
      {"what?.", "名称含非法字符: what?."},  // the character scan comes before the ending
      {"name ", "名称不能以点或空格结尾: name "},
      {"name.", "名称不能以点或空格结尾: name."},
      {"..", "名称不能以点或空格结尾: .."},
      {"con.txt", "名称是 Windows 保留设备名，禁止使用: con.txt"},
      {"Con", "名称是 Windows 保留设备名，禁止使用: Con"},
      {"lpt9.log", "名称是 Windows 保留设备名，禁止使用: lpt9.log"},
      {"aux.tar.gz", "名称是 Windows 保留设备名，禁止使用: aux.tar.gz"},
  };
  for (const auto& [name, message] : refused) {
    auto r = validate_entry_name(name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), AppError::invalid_arg(message)) << name;
  }
  // Near misses that must pass: con1 and COM10 are not device names, and a tab or wide space at
  // the end is allowed though an ordinary space is not. A name starting with ~$ is valid too, even
  // though the listing hides such files.
  for (const char* name : {"con1", "COM10", "CONSOLE", " lead", "tab\t", "wide\u3000", "~$x", ".hidden", "控制台"})
    EXPECT_TRUE(validate_entry_name(name)) << name;
}

TEST(WorkspaceTree, SortsFoldersFirstThenByLowerCasedBytes) {
  std::vector<TreeNode> nodes;
  for (auto [name, dir] : std::initializer_list<std::pair<const char*, bool>>{
           {"B", false}, {"a", false}, {"C", false}, {"Äpfel", false}, {"z", false}, {"zz", true}, {"A", false},
           {"ab", true}, {"a", true}})
    nodes.push_back(TreeNode{name, name, dir, std::nullopt, std::nullopt, std::nullopt});
  // Index 6 is the file A. Its key equals that of the file a, so the changed path is what tells
  // the two apart in the result.
  nodes[6].path = "second A";  // equal keys keep their order: "a" (file) was first
  sort_tree_nodes(nodes);
  std::vector<std::string> order;
  for (const TreeNode& n : nodes) order.push_back(n.path);
  // Folders come first, then files by lower-cased bytes. Äpfel is last because its first UTF-8
  // byte, 0xC3, is greater than the 0x7A of z: there is no language-aware ordering.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "ab", "zz", "a", "second A", "B", "C", "z", "Äpfel"}));
}

TEST(WorkspaceTree, DepthLimits) {
  // No value means 12, and a given value is brought into the range 1 to 16.
  EXPECT_EQ(tree_depth_limit(std::nullopt), 12);
  EXPECT_EQ(tree_depth_limit(0), 1);
  EXPECT_EQ(tree_depth_limit(1), 1);
  EXPECT_EQ(tree_depth_limit(16), 16);
  EXPECT_EQ(tree_depth_limit(100), 16);

  TempDir t;
  fs::path deep = t.path() / "ws";
  // Twenty nested folders go deeper than either limit, so the depths measured below come from the
  // limit and not from the disk.
  for (int i = 0; i < 20; ++i) deep /= "d" + std::to_string(i);
  fs::create_directories(deep);
  TestHost h;
  std::string root = t / "ws";
  EXPECT_EQ(depth_of(h.call("list_workspace_tree", {{"root", root}}).value), 12);
  // An explicit null counts as leaving the argument out.
  EXPECT_EQ(depth_of(h.call("list_workspace_tree", {{"root", root}, {"maxDepth", nullptr}}).value), 12);
  EXPECT_EQ(depth_of(h.call("list_workspace_tree", {{"root", root}, {"maxDepth", 100}}).value), 16);
  Json one = h.call("list_workspace_tree", {{"root", root}, {"maxDepth", 0}}).value;
  EXPECT_EQ(depth_of(one), 1);
  EXPECT_EQ(one["children"][0]["children"], Json::array());  // a folder at the limit: []
  // A negative depth is refused while the arguments are parsed, so it is not raised to 1 as 0 is.
  auto negative = h.call("list_workspace_tree", {{"root", root}, {"maxDepth", -1}});
  EXPECT_EQ(negative.error, "invalid args `maxDepth` for command `list_workspace_tree`: invalid value: integer `-1`, expected u64");
}

TEST(WorkspaceTree, ListsWhatIsThereAndSkipsWhatIsNot) {
  TempDir t;
  std::string ws = t / "ws";
  // The skipped folder names match by exact case, so Node_Modules and DIST are listed while
  // node_modules and dist are not. The ~$ prefix hides files only, so the folder ~$dir stays.
  // Other dot names, such as .hidden, are shown.
  for (const char* f : {"B.md", "a.md", "C.md", "~$lock.docx", "sub/deep/file.txt", "Node_Modules/x.js", "DIST/y.js",
                        "node_modules/pkg/index.js", "dist/out.js", "target/t", "__pycache__/c.pyc", ".git/HEAD",
                        "~$dir/inside.md", ".hidden"})
    write_bytes(ws + "/" + f, "12345");
  write_bytes(t / "outside/secret.md", "s");
  fs::create_directory_symlink(t / "outside", ws + "/link-dir");
  fs::create_symlink(t / "nowhere", ws + "/dangling");
  write_bytes(ws + "/old.md", "o");
  // A time before 1970 would be negative in milliseconds; the listing is expected to answer 0 for
  // it.
  struct timeval times[2] = {{-315619200, 0}, {-315619200, 0}};  // 1960
  ASSERT_EQ(utimes((ws + "/old.md").c_str(), times), 0);

  TestHost h;
  auto r = h.call("list_workspace_tree", {{"root", ws}});
  ASSERT_TRUE(r.ok) << r.error;
  const Json& tree = r.value;
  EXPECT_EQ(child_names(tree),
            (std::vector<std::string>{"DIST/", "Node_Modules/", "sub/", "~$dir/", ".hidden", "a.md", "B.md", "C.md",
                                      "dangling", "link-dir", "old.md"}));
  // The six keys in order; a file carries its size and time, a link its own, never its target's.
  const Json& a = child(tree, "a.md");
  // Compares the text so that the order of the keys is checked too, and stops before mtimeMs,
  // whose value varies.
  EXPECT_EQ(a.dump().substr(0, a.dump().find("\"mtimeMs\"")),
            R"({"name":"a.md","path":")" + ws + R"(/a.md","kind":"file","children":null,"size":5,)");
  // The bound is in milliseconds; a time given in seconds would be about a thousand times smaller
  // and fail.
  EXPECT_GT(a["mtimeMs"].get<std::int64_t>(), 1700000000000);
  const Json& link = child(tree, "link-dir");
  EXPECT_EQ(link["children"], nullptr);
  // The size of a link is the length of the path it stores.
  EXPECT_EQ(link["size"], (t / "outside").size());
  EXPECT_EQ(child(tree, "old.md")["mtimeMs"], 0);
  const Json& sub = child(tree, "sub");
  EXPECT_EQ(sub.dump().substr(0, sub.dump().find("\"children\"")),
            R"({"name":"sub","path":")" + ws + R"(/sub","kind":"dir",)");
  // Listed folders carry neither size nor time, though the node answered by create_entry has a
  // time for a folder.
  EXPECT_EQ(sub["size"], nullptr);
  EXPECT_EQ(sub["mtimeMs"], nullptr);
  EXPECT_EQ(child(child(sub, "deep"), "file.txt")["path"], ws + "/sub/deep/file.txt");
  EXPECT_EQ(tree["name"], "ws");
  EXPECT_EQ(tree["path"], ws);
}

TEST(WorkspaceTree, RootAsPassed) {
  TempDir t;
  write_bytes(t / "notes/a.md", "a");
  TestHost h;
  auto slash = h.call("list_workspace_tree", {{"root", t / "notes/"}});
  ASSERT_TRUE(slash.ok) << slash.error;
  EXPECT_EQ(slash.value["name"], "notes");
  // The root's path keeps the slash as passed, while its name drops it and child paths do not
  // double it.
  EXPECT_EQ(slash.value["path"], t / "notes/");
  EXPECT_EQ(slash.value["children"][0]["path"], t / "notes/a.md");

  // A root that is a file gets the same error as a missing one.
  auto file = h.call("list_workspace_tree", {{"root", t / "notes/a.md"}});
  EXPECT_EQ(file.error, (Json{{"code", "NOT_FOUND"}, {"message", "path not found: 目录不存在: " + (t / "notes/a.md")}}));
  auto missing = h.call("list_workspace_tree", {{"root", t / "gone"}});
  EXPECT_EQ(missing.error["message"], "path not found: 目录不存在: " + (t / "gone"));
  EXPECT_EQ(tree_root_name("/"), "/");
}

TEST(WorkspaceTree, ListingAuthorisesTheRoot) {
  TempDir t;
  fs::create_directory(t.path() / "ws");
  TestHost h;
  // The same arguments are used before and after the listing, so only the listing can explain the
  // different answer.
  Json args{{"parent", t / "ws"}, {"name", "new.md"}, {"kind", "file"}};
  EXPECT_EQ(h.call("create_entry", args).error["code"], "PERMISSION_DENIED");
  ASSERT_TRUE(h.call("list_workspace_tree", {{"root", t / "ws"}}).ok);
  EXPECT_TRUE(h.call("create_entry", args).ok);
}

TEST(WorkspaceTree, OneBudgetOf20000EntriesOverTheWholeWalk) {
  TempDir t;
  std::string ws = t / "ws";
  // 25,000 files in 50 folders, and skipped folders whose entries cost nothing.
  for (int d = 0; d < 50; ++d) {
    fs::create_directories(ws + "/f" + std::to_string(d));
    // No folder holds more than 500 files, so a limit applied per folder would not cut anything.
    // The tree has 25,050 listable entries counting the 50 folders, and the walk must stop at
    // 20,000 in total.
    for (int f = 0; f < 500; ++f) write_bytes(ws + "/f" + std::to_string(d) + "/" + std::to_string(f), "");
  }
  for (int f = 0; f < 300; ++f) write_bytes(ws + "/node_modules/" + std::to_string(f), "");
  TestHost h;
  auto r = h.call("list_workspace_tree", {{"root", ws}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(count_nodes(r.value), 20000u);
}
