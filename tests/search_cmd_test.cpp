// search_in_files and warm_search_cache through the dispatcher, on temporary folders.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "commands/search_cmd.hpp"
#include "lib/paths/path_auth.hpp"
#include "services/text/encoding_labels.hpp"
#include "services/text/text_codec.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::Reply;
using tovrin::test::TempDir;
using tovrin::test::TestHost;
using tovrin::test::write_bytes;
namespace fs = std::filesystem;

namespace {

// maxResults and includeGlob are left out, so a search made from this uses the defaults. Tests add
// these keys to the result where they need them.
Json query(const std::string& root, const std::string& q, bool case_sensitive = true, bool regex = false) {
  return Json{{"root", root}, {"query", q}, {"caseSensitive", case_sensitive}, {"isRegex", regex}};
}

Json search_args(Json q) { return Json{{"query", std::move(q)}, {"onHit", {{"__tvChannel", 7}}}}; }

// Two separate folders keep cache files out of the searched tree. The host is declared last and so
// is destroyed first, while both folders still exist.
struct Fixture {
  TempDir dir;
  TempDir cache;
  TestHost host;
  Fixture() {
    allow_root(host.app->state.allowed_roots, dir.str());
    host.app->search_cache_override = cache.str();
  }
  Reply search(Json q) { return host.call("search_in_files", search_args(std::move(q))); }
  // The bytes come as a string_view, so content with zero bytes, such as UTF-16 text, is passed on
  // whole.
  void file(const std::string& rel, std::string_view bytes) {
    fs::create_directories(fs::path(dir / rel).parent_path());
    write_bytes(dir / rel, bytes);
  }
};

std::set<std::string> rel_paths(const Reply& r) {
  std::set<std::string> out;
  for (const Json& hit : r.channel) out.insert(hit["relPath"].get<std::string>());
  return out;
}

// Keeps what a command sends on its channel, for a test that runs the command's body itself.
class ChannelRecorder : public Responder {
 public:
  // The outcome can be ignored here, because a test that runs the body itself gets the result as
  // its return value.
  void resolve(Json) override {}
  void reject(Json) override {}
  void channel_message(std::uint64_t, Json message) override { sent.push_back(std::move(message)); }
  std::vector<Json> sent;
};

// The body of one of the search commands, prepared (arguments read, root checked) and not yet run.
Body prepared(App& app, const std::string& name, const Json& args, const std::shared_ptr<Responder>& responder) {
  for (const CommandEntry& entry : search_commands()) {
    if (entry.name != name) continue;
    // Only commands that run on the pool can be prepared this way; for any other, std::get throws.
    // prepare gives either a body to run or the error that stopped it.
    auto body = std::get<OnPool>(entry.where).prepare(app, Args(name, args, responder));
    if (body) return *body;
    ADD_FAILURE() << name << ": " << body.error().message;
  }
  // A body that fails takes the place of an empty function, so the test can still call the result
  // and report a plain failure.
  return [] { return CmdResult(std::unexpected(AppError::internal("not prepared"))); };
}

std::string gbk(std::string_view text) { return *encode(*encoding_for_label("gbk"), text); }

}  // namespace

TEST(SearchInFiles, StreamsHitsAndAnswersTheirCount) {
  Fixture f;
  // The tab and the two spaces at the start of the second line are trimmed before positions are
  // counted. "needle" then follows three characters, so matchStart is 3, matchEnd is 3 + 6 = 9 and
  // column, which counts from 1, is 4. The emoji counts as one character; in UTF-16 units it would
  // be two and matchStart would be 4.
  f.file("a.md", "first line\n\t  中😀 needle and needle\nno\n");
  f.file("sub/b.txt", "needle");
  Reply r = f.search(query(f.dir.str(), "needle"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, 2);  // one hit per line of a UTF-8 file
  ASSERT_EQ(r.channel.size(), 2u);
  // The files may report in either order, so the hit is looked up by its path.
  auto a = std::find_if(r.channel.begin(), r.channel.end(), [](const Json& h) { return h["relPath"] == "a.md"; });
  ASSERT_NE(a, r.channel.end());
  EXPECT_EQ(a->dump(), Json({{"path", f.dir / "a.md"}, {"relPath", "a.md"}, {"line", 2}, {"column", 4},
                             {"lineText", "中😀 needle and needle"}, {"matchStart", 3}, {"matchEnd", 9}})
                           .dump());
  EXPECT_EQ(rel_paths(r), (std::set<std::string>{"a.md", "sub/b.txt"}));

  // The six-value array form, with nulls for the optional values.
  Reply arr = f.host.call("search_in_files", Json{{"query", {f.dir.str(), "needle", true, false, nullptr, nullptr}},
                                                  {"onHit", {{"__tvChannel", 1}}}});
  EXPECT_TRUE(arr.ok);
  EXPECT_EQ(arr.value, 2);
}

TEST(SearchInFiles, Errors) {
  Fixture f;
  TempDir outside;
  struct Case {
    Json args;
    Json error;
  };
  const std::string missing = f.dir / "gone";
  // The folder does not exist, so this adds no entry. The path is authorised all the same, because
  // it lies under the fixture's root.
  allow_root(f.host.app->state.allowed_roots, missing);
  const Case cases[] = {
      {search_args(query(f.dir.str(), "")), {{"code", "INVALID_ARG"}, {"message", "invalid argument: 搜索词不能为空"}}},
      {search_args(query(f.dir.str(), "(", true, true)), nullptr},
      {search_args(query(outside.str(), "x")), nullptr},
      {search_args(Json::array({f.dir.str(), "x", true})),
       "invalid args `query` for command `search_in_files`: invalid length 3, expected struct SearchQuery with 6 elements"},
      {search_args(Json{{"root", f.dir.str()}, {"query", "x"}, {"caseSensitive", true}}),
       "invalid args `query` for command `search_in_files`: missing field `isRegex`"},
      {Json{{"query", query(f.dir.str(), "x")}}, "invalid args `onHit` for command `search_in_files`: command search_in_files missing required key onHit"},
  };
  for (const Case& c : cases) {
    Reply r = f.host.call("search_in_files", c.args);
    EXPECT_FALSE(r.ok) << c.args;
    // A null error means that the loop checks just the failure itself. Those two cases are called
    // again below by their index, so cases[1] and cases[2] must keep their places.
    if (!c.error.is_null()) {
      EXPECT_EQ(r.error, c.error) << c.args;
    }
  }
  Reply bad_regex = f.host.call("search_in_files", cases[1].args);
  EXPECT_EQ(bad_regex.error["code"], "INVALID_ARG");
  EXPECT_TRUE(bad_regex.error["message"].get<std::string>().starts_with("invalid argument: 正则无效: ")) << bad_regex.error;
  EXPECT_EQ(f.host.call("search_in_files", cases[2].args).error["code"], "PERMISSION_DENIED");
  fs::create_directories(missing);
  fs::remove(missing);
  // The permission check passes for an absent folder under an allowed root, and the search then
  // reports it as not found.
  Reply gone = f.search(query(missing, "x"));
  EXPECT_EQ(gone.error["message"], "path not found: 目录不存在: " + missing);
}

// The root is checked when the command is prepared and opened through the checked handle when
// its body runs: a root folder replaced by a link to an outside folder in between is refused.
TEST(SearchInFiles, ARootSwappedForALinkAfterTheCheckIsRefused) {
  Fixture f;
  TempDir outside;
  write_bytes(outside / "secret.md", "needle");
  f.file("sub/a.md", "needle");
  const std::string sub = f.dir / "sub";
  auto recorder = std::make_shared<ChannelRecorder>();
  // Both bodies are prepared while "sub" is still the real folder, so the check of the root
  // succeeds. They run after the swap below.
  Body search = prepared(*f.host.app, "search_in_files", search_args(query(sub, "needle")), recorder);
  Body warm = prepared(*f.host.app, "warm_search_cache", {{"root", sub}}, recorder);
  // The checked folder lives on under another name while its old path now leads outside. Opening
  // the path anew would reach secret.md.
  fs::rename(sub, f.dir / "sub.before");
  fs::create_directory_symlink(outside.path(), sub);
  for (const Body* body : {&search, &warm}) {
    CmdResult r = (*body)();
    ASSERT_FALSE(r.has_value()) << r->dump();
    EXPECT_EQ(r.error().kind, ErrorKind::PermissionDenied) << r.error().message;
  }
  // front() is evaluated only when the expectation fails, and then there is an element to print.
  EXPECT_TRUE(recorder->sent.empty()) << recorder->sent.front().dump();  // nothing of the outside folder
}

TEST(SearchInFiles, DecodedFilesGiveEveryMatchAndLineAnchorsWork) {
  Fixture f;
  std::string text = "# 标题一\n正文里有关键词和关键词，再写一些中文内容让编码检测更有把握。\n# 标题二\n";
  // More ordinary text gives the encoding detection enough bytes to settle on GBK. A short sample
  // could be taken for something else.
  for (int i = 0; i < 5; ++i) text += "这是一段用于检测编码的普通中文文字，包含常见的汉字和标点符号。\n";
  f.file("gbk.md", gbk(text));
  // The three bytes in front are U+FEFF in UTF-8. Encoded as UTF-16LE they become the byte order
  // mark at the start of the file.
  f.file("utf16.txt", *encode(*encoding_for_label("utf-16le"), "\xEF\xBB\xBF" "x 关键词 关键词\n# 标题三\n"));
  f.file("utf8.md", text);

  Reply r = f.search(query(f.dir.str(), "关键词"));
  ASSERT_TRUE(r.ok) << r.error;
  std::map<std::string, int> per_file;
  for (const Json& h : r.channel) per_file[h["relPath"]]++;
  EXPECT_EQ(per_file["gbk.md"], 2);    // several hits per line in decoded text
  EXPECT_EQ(per_file["utf16.txt"], 2);
  EXPECT_EQ(per_file["utf8.md"], 1);   // one per line in UTF-8
  for (const Json& h : r.channel)
    if (h["relPath"] == "gbk.md") {
      // Both hits in this file lie on the second line, counted from 1.
      EXPECT_EQ(h["line"], 2);
    }

  // "^# " finds headings in every encoding alike.
  Reply heads = f.search(query(f.dir.str(), "^# ", true, true));
  per_file.clear();
  for (const Json& h : heads.channel) per_file[h["relPath"]]++;
  // The headings are on the first and third lines of this text, and in utf16.txt on the second.
  // Finding them shows that "^" matches at the start of each line and not just at the start of the
  // file.
  EXPECT_EQ(per_file["gbk.md"], 2);
  EXPECT_EQ(per_file["utf8.md"], 2);
  EXPECT_EQ(per_file["utf16.txt"], 1);
}

TEST(SearchInFiles, HitLimit) {
  Fixture f;
  std::string many;
  for (int i = 0; i < 2500; ++i) many += "hit\n";
  f.file("many.txt", many);
  EXPECT_EQ(f.search(query(f.dir.str(), "hit")).value, 2000);  // no maxResults: 2000
  Json q = query(f.dir.str(), "hit");
  // Zero does not mean unlimited: it is raised to 1. A null, as used below, is the same as leaving
  // the key out.
  q["maxResults"] = 0;  // at least 1
  Reply one = f.search(q);
  EXPECT_EQ(one.value, 1);
  EXPECT_EQ(one.channel.size(), 1u);
  q["maxResults"] = nullptr;
  EXPECT_EQ(f.search(q).value, 2000);
  q["maxResults"] = 10000;
  EXPECT_EQ(f.search(q).value, 2500);

  // An empty match in decoded text is a hit at every character until the limit.
  f.file("gbk.txt", gbk("中文内容中文内容中文内容中文内容中文内容中文内容中文内容中文内容中文内容"));
  // The text has no "x", so the pattern matches nothing at positions 0, 1, 2 and so on. The search
  // has to move on by a character after each empty match, or it would stay at 0.
  Json empty = query(f.dir.str(), "x*", true, true);
  // Keeps many.txt out, whose hits would otherwise use up the limit.
  empty["includeGlob"] = "gbk.txt";
  empty["maxResults"] = 5;
  Reply e = f.search(empty);
  EXPECT_EQ(e.value, 5);
  for (std::size_t i = 0; i < e.channel.size(); ++i) EXPECT_EQ(e.channel[i]["matchStart"], i);
}

// Workers in parallel all stop at the limit: never a hit more than it, in the count or on the channel.
TEST(SearchInFiles, ParallelWorkersStopExactlyAtTheLimit) {
  Fixture f;
  // A UTF-8 file gives one hit per line, so 40 lines in each of 400 files offer 16000 hits, far
  // more than the limits tried below.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "hit hit hit hit hit\n";
  for (int i = 0; i < 400; ++i) f.file("d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".txt", many);
  // Going past the limit would depend on how the workers' steps fall together, so one round could
  // miss it. Thirty rounds with limits from 1000 to 1029 make that less likely.
  for (int round = 0; round < 30; ++round) {
    Json q = query(f.dir.str(), "hit");
    q["maxResults"] = 1000 + round;
    Reply r = f.search(q);
    ASSERT_EQ(r.value, 1000 + round) << "round " << round;
    ASSERT_EQ(r.channel.size(), static_cast<std::size_t>(1000 + round)) << "round " << round;
  }
}

TEST(SearchInFiles, WhichFilesAreSearched) {
  Fixture f;
  // This name has no extension, so the default search passes it over. The empty filter at the end
  // brings it in.
  f.file("Makefile", "word");
  f.file("node_modules/p/a.md", "word");
  f.file("x/.git/a.md", "word");
  f.file(".GIT/a.md", "word");         // only the exact names are skipped
  f.file(".hidden/a.md", "word");      // hidden entries are walked
  f.file("ignored/a.txt", "word");
  f.file("kept/a.md", "word");
  f.file("ignored/b.md", "word");
  // ignored/b.md is found in spite of this rule, so a .gitignore has no effect here. The .ignore
  // file below does count and hides ignored/a.txt.
  f.file("ignored/.gitignore", "*.md\n");
  f.file(".ignore", "*.txt\n");
  // 8 MiB is 8388608 bytes: four bytes fewer in spaces plus the four of "word" meet it exactly.
  // The name ends in .md, so the *.txt rule does not apply to it.
  f.file("big.txt.md", std::string(8'388'608 - 4, ' ') + "word");  // exactly 8 MiB: searched
  f.file("bigger.md", std::string(8'388'608 - 3, ' ') + "word");   // one byte more: not
  TempDir elsewhere;
  write_bytes(elsewhere / "e.md", "word");
  // The folder link and the file link both lead to a file with the word, and neither may appear
  // among the results.
  fs::create_directory_symlink(elsewhere.path(), f.dir / "linkdir");
  fs::create_symlink(elsewhere / "e.md", f.dir / "link.md");

  Reply r = f.search(query(f.dir.str(), "word"));
  ASSERT_TRUE(r.ok);
  const std::set<std::string> searched{".GIT/a.md", ".hidden/a.md", "ignored/b.md", "kept/a.md", "big.txt.md"};
  EXPECT_EQ(rel_paths(r), searched);

  // A root inside node_modules finds nothing.
  allow_root(f.host.app->state.allowed_roots, f.dir / "node_modules/p");
  EXPECT_EQ(f.search(query(f.dir / "node_modules/p", "word")).value, 0);

  // An empty filter searches every file as text, names without an extension included; the
  // ignore rules, the skipped folders and the size gate still hold.
  Json all = query(f.dir.str(), "word");
  all["includeGlob"] = "";
  std::set<std::string> with_makefile = searched;
  with_makefile.insert("Makefile");
  EXPECT_EQ(rel_paths(f.search(all)), with_makefile);
}

TEST(SearchInFiles, ManyFilesInOneFolderAreSharedOutAndEachSearchedOnce) {
  Fixture f;
  for (int i = 0; i < 300; ++i) f.file(fmt::format("flat/f{}.{}", i, i % 3 ? "md" : "log"), "word\nword\n");
  // The later line takes f0.log out of the rule before it. Of the 300 files, 100 have a number
  // divisible by 3 and end in .log, so the 200 .md files and f0.log remain.
  f.file("flat/.ignore", "*.log\n!f0.log\n");
  Json q = query(f.dir.str(), "word");
  q["maxResults"] = 100000;
  Reply r = f.search(q);
  ASSERT_TRUE(r.ok);
  // Two lines in each of 201 files make 402 hits. A file handed to two workers would raise this
  // number.
  EXPECT_EQ(r.value, 2 * (200 + 1));
  std::map<std::string, int> per_file;
  for (const Json& h : r.channel) per_file[h["relPath"]]++;
  EXPECT_EQ(per_file.size(), 201u);
  EXPECT_EQ(per_file["flat/f0.log"], 2);
}

TEST(SearchInFiles, NewerSearchStopsTheRunningOne) {
  Fixture f;
  std::string lines;
  for (int i = 0; i < 2000; ++i) lines += "token here\n";
  for (int i = 0; i < 60; ++i) f.file(fmt::format("d{}/f{}.txt", i % 10, i), lines);
  const std::uint64_t total = 60 * 2000;
  Json q = query(f.dir.str(), "token");
  // Twice the number of possible hits, so the limit cannot be what ends the first search.
  q["maxResults"] = total * 2;

  // start does not wait for the answer. The loop after it waits until 100 hits have arrived, which
  // proves that the search is under way, and the check of done() keeps it from waiting forever on
  // a search that ended early.
  auto first = f.host.start("search_in_files", search_args(q));
  while (first->channel_count() < 100 && !first->done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Reply second = f.search(query(f.dir.str(), ""));  // an empty query fails but still stops the first
  EXPECT_FALSE(second.ok);
  Reply stopped = f.host.wait(first);
  // A stopped search is not an error. It answers with the number of hits it had sent by then.
  ASSERT_TRUE(stopped.ok);
  EXPECT_LT(stopped.value.get<std::uint64_t>(), total);
  EXPECT_EQ(stopped.value.get<std::uint64_t>(), stopped.channel.size());
}

TEST(SearchInFiles, PathologicalPatternEnds) {
  Fixture f;
  f.file("a.txt", std::string(20000, 'a') + "b\n" + std::string(3000, 'a') + "\n");
  // The nested repeats can split a row of "a" in a huge number of ways, and the "b" after the
  // 20000 makes every split fail. A matcher that tried them all would not finish, so the search
  // has to give up on that line and go on to the next.
  Reply r = f.search(query(f.dir.str(), "(a+)+$", true, true));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, 1);  // the line that does match is still found
}

TEST(WarmSearchCache, Errors) {
  Fixture f;
  TempDir outside;
  EXPECT_EQ(f.host.call("warm_search_cache", {{"root", outside.str()}}).error["code"], "PERMISSION_DENIED");
  const std::string missing = f.dir / "gone";
  Reply r = f.host.call("warm_search_cache", {{"root", missing}});
  // The folder lies under an allowed root, so the answer is "not found" and not "permission
  // denied".
  EXPECT_EQ(r.error["message"], "path not found: 目录不存在: " + missing);
  Reply empty = f.host.call("warm_search_cache", {{"root", f.dir.str()}});
  EXPECT_TRUE(empty.ok);
  // A folder without office files is a success with a count of zero.
  EXPECT_EQ(empty.value, 0);
}
