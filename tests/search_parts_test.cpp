// The search's building blocks: SipHash, the ignore-file syntax, the matcher and its line
// search, file classification and the hit's offsets.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "services/search/ignore_rules.hpp"
#include "services/search/search_cache.hpp"
#include "services/search/search_matcher.hpp"
#include "services/search/search_service.hpp"
#include "services/search/siphash.hpp"

using namespace tovrin;

namespace {

std::string bytes_0_to(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(i);
  return s;
}

}  // namespace

TEST(SipHash, MatchesTheReferenceVectors) {
  // SipHash-2-4 with the key 00..0f over the messages 00, 00 01, ... (the reference vectors).
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  EXPECT_EQ(siphash(2, 4, k0, k1, ""), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash(2, 4, k0, k1, bytes_0_to(1)), 0x74f839c593dc67fdULL);
  EXPECT_EQ(siphash(2, 4, k0, k1, bytes_0_to(7)), 0xab0200f58b01d137ULL);
  EXPECT_EQ(siphash(2, 4, k0, k1, bytes_0_to(8)), 0x93f5f5799a932462ULL);
  EXPECT_EQ(siphash(2, 4, k0, k1, bytes_0_to(15)), 0xa129ca6149be45e5ULL);
  EXPECT_EQ(siphash(2, 4, k0, k1, bytes_0_to(63)), 0x958a324ceb064572ULL);
  // SipHash-1-3 with zero keys, the same rounds with fewer iterations.
  EXPECT_EQ(siphash13(""), 0xd1fba762150c532cULL);
  EXPECT_EQ(siphash13("siphash"), 0x8264ceeccb16bcbeULL);
}

TEST(SipHash, CacheKeyIsCaseBlindHex) {
  std::string key = search_cache_key("/Work/Report.DOCX");
  EXPECT_EQ(key, search_cache_key("/work/report.docx"));
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(key, fmt::format("{:016x}", siphash13(std::string("/work/report.docx") + '\xFF')));
  EXPECT_NE(key, search_cache_key("/work/report2.docx"));
}

TEST(IgnoreRules, GitignoreSyntax) {
  struct Case {
    const char* rules;
    const char* path;
    bool is_dir;
    IgnoreVerdict expected;
  };
  const auto I = IgnoreVerdict::Ignore, K = IgnoreVerdict::Keep, N = IgnoreVerdict::None;
  const Case cases[] = {
      {"*.txt", "a.txt", false, I},
      {"*.txt", "deep/er/a.txt", false, I},       // a name pattern applies at every depth
      {"*.txt", "a.txt.bak", false, N},
      {"*.txt\n!keep.txt", "x/keep.txt", false, K},  // the last matching rule decides
      {"!keep.txt\n*.txt", "keep.txt", false, I},
      {"/top.md", "top.md", false, I},             // anchored to the ignore file's folder
      {"/top.md", "sub/top.md", false, N},
      {"doc/*.md", "doc/a.md", false, I},          // a slash in the middle anchors too
      {"doc/*.md", "x/doc/a.md", false, N},
      {"doc/*.md", "doc/sub/a.md", false, N},      // "*" stops at "/"
      {"build/", "build", true, I},                // folder-only
      {"build/", "build", false, N},
      {"**/logs", "a/b/logs", true, I},
      {"**/logs", "logs", true, I},
      {"a/**/b", "a/b", false, I},
      {"a/**/b", "a/x/y/b", false, I},
      {"a/**/b", "a/x/c", false, N},
      {"out/**", "out/x/y.txt", false, I},
      {"out/**", "out", true, N},
      {"file?.md", "file1.md", false, I},
      {"file?.md", "file10.md", false, N},
      {"file?.md", "file中.md", false, I},         // "?" is one character, not one byte
      {"[a-c]x.md", "bx.md", false, I},
      {"[!a-c]x.md", "bx.md", false, N},
      {"[!a-c]x.md", "dx.md", false, I},
      {"# comment\n\n\\#hash", "#hash", false, I},
      {"\\!bang", "!bang", false, I},
      {"trail   ", "trail", false, I},            // trailing spaces are dropped
      {"trail\\ ", "trail ", false, I},           // unless escaped
      {"crlf.md\r\n", "crlf.md", false, I},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IgnoreRules::parse(c.rules).match(c.path, c.is_dir), c.expected) << c.rules << " vs " << c.path;
}

TEST(SearchMatcher, RequiredLiteral) {
  struct Case {
    const char* pattern;
    const char* literal;
  };
  const Case cases[] = {
      {"foo\\w+bar", "foo"},
      {"fn\\s+main_loop", "main_loop"},
      {"colou?r", "colo"},          // an optional character leaves the literal
      {"ab+c", "ab"},               // "+" keeps its character once, then ends the run
      {"x{0,3}yz", "yz"},
      {"a|b", ""},                  // top-level alternation: nothing required
      {"(a|b)cde", "cde"},
      {"[xyz]+hello", "hello"},
      {"\\x41\\x42zz", "zz"},       // escape arguments are not literals
      {"\\p{Han}+name", "name"},
      {"(?i)Name", ""},             // inline options: no prefilter
      {"a\\.b", "a.b"},
      {"\\d{3}-\\d{4}", "-"},
      {"^#\\s", "#"},
      {"\\bword\\b", "word"},
      {"(unclosed", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(required_literal(c.pattern), c.literal) << c.pattern;
}

// The line search over a whole buffer finds exactly the lines that a line-by-line loop finds.
TEST(SearchMatcher, WholeBufferLineSearchEqualsLineByLine) {
  const std::string buffers[] = {
      "alpha foo\nbeta\n\nfoo foo\r\nlast foo",
      "foo\n",
      "\n\nfoo\n\n",
      "x\r\nfoo\r\r\n foo bar \nbar foo\n",
      "no match here\nnor here",
      "a\nac\nxb\nab\n",
      "",
  };
  struct Q {
    const char* query;
    bool regex;
    bool case_sensitive;
  };
  const Q queries[] = {{"foo", false, true}, {"FOO", false, false}, {"foo$", true, true},  {"^foo", true, true},
                       {"a[^b]*c", true, true}, {"\\s+foo", true, true}, {"o\\s*$", true, true}, {"", true, true},
                       {"b$", true, true}, {"(?i)FOO", true, true}, {"Ϝoo|foo", true, false}};
  for (const Q& q : queries) {
    auto m = SearchMatcher::compile(q.query, q.regex, q.case_sensitive);
    ASSERT_TRUE(m) << q.query;
    auto scratch = (*m)->make_scratch();
    for (const std::string& buf : buffers) {
      std::vector<std::pair<std::size_t, std::size_t>> got, want;
      (*m)->search_lines(buf, *scratch, [&](std::size_t line_no, std::string_view line, MatchSpan span) {
        got.emplace_back(line_no, span.start);
        EXPECT_LE(span.end, line.size());
        return true;
      });
      std::size_t line_no = 1, pos = 0;
      while (pos < buf.size()) {
        std::size_t nl = buf.find('\n', pos);
        std::string_view line = std::string_view(buf).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto span = (*m)->find_in_line(line, *scratch)) want.emplace_back(line_no, span->start);
        if (nl == std::string::npos) break;
        pos = nl + 1;
        ++line_no;
      }
      EXPECT_EQ(got, want) << "query " << q.query << " in " << testing::PrintToString(buf);
    }
  }
}

TEST(SearchMatcher, CaselessLiteralFollowsUnicodeFolding) {
  // "k" also matches the Kelvin sign under Unicode case folding; the literal path must agree.
  auto m = SearchMatcher::compile("kilo", false, false);
  ASSERT_TRUE(m);
  auto s = (*m)->make_scratch();
  EXPECT_TRUE((*m)->find_in_line("5 \u212Ailo", *s));
  EXPECT_TRUE((*m)->find_in_line("KILO", *s));
  auto plain = SearchMatcher::compile("a.b", false, false);
  ASSERT_TRUE(plain);
  EXPECT_FALSE((*plain)->find_in_line("axb", *s));
  EXPECT_TRUE((*plain)->find_in_line("A.B", *s));
}

TEST(SearchMatcher, LimitsAndErrors) {
  auto bad = SearchMatcher::compile("(unclosed", true, true);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("missing closing parenthesis"), std::string::npos) << bad.error();
  EXPECT_FALSE(SearchMatcher::compile(std::string(251, '(') + "a" + std::string(251, ')'), true, true));
  EXPECT_TRUE(SearchMatcher::compile(std::string(200, '(') + "a" + std::string(200, ')'), true, true));
  // Catastrophic backtracking ends at the match limit instead of hanging the search.
  auto slow = SearchMatcher::compile("(a+)+$", true, true);
  ASSERT_TRUE(slow);
  auto s = (*slow)->make_scratch();
  EXPECT_FALSE((*slow)->find_in_line(std::string(5000, 'a') + "b", *s));
}

TEST(SearchClassify, ByExtensionOrFilter) {
  struct Case {
    const char* path;
    std::optional<std::string> glob;
    SearchKind expected;
  };
  const auto T = SearchKind::Text, O = SearchKind::Office, S = SearchKind::Skip;
  const Case cases[] = {
      {"/w/readme.md", std::nullopt, T},
      {"/w/Report.DOCX", std::nullopt, O},
      {"/w/old.xls", std::nullopt, O},
      {"/w/pic.png", std::nullopt, S},
      {"/w/Makefile", std::nullopt, S},        // no extension: never searched
      {"/w/.bashrc", std::nullopt, S},         // a leading dot is no extension
      {"/w/notes.unknownext", std::nullopt, S},
      {"/w/README.MD", "*.md", T},
      {"/w/a.markdown", "*.md", S},
      {"/w/x.md", "**.md", T},                  // leading stars all go
      {"/w/x.md", "*.m*d", S},                  // a star further in is a literal star
      {"/w/x.m*d", "*.m*d", T},
      {"/w/pic.png", "", T},                    // an empty filter makes every file text
      {"/w/pic.png", "*", T},
      {"/w/Report.docx", "*.docx", T},          // with a filter, office files are plain text
      {"/w/ÄRGER.TXT", "ärger.txt", T},         // full Unicode lower-casing
  };
  for (const Case& c : cases)
    EXPECT_EQ(classify_for_search(c.path, c.glob), c.expected) << c.path << " " << c.glob.value_or("(none)");
}

TEST(SearchHit, OffsetsInCodePointsOfTheTrimmedLine) {
  Json hit = make_hit("/r/a.md", "a.md", 3, "中文😀 foo", 4, 7);
  EXPECT_EQ(hit.dump(), R"({"path":"/r/a.md","relPath":"a.md","line":3,"column":5,"lineText":"中文😀 foo","matchStart":4,"matchEnd":7})");

  std::string line(301, 'x');
  Json cut = make_hit("/r/b", "b", 1, line, 300, 301);
  EXPECT_EQ(cut["lineText"], std::string(300, 'x') + "…");
  EXPECT_EQ(cut["matchStart"], 300);  // offsets are not clipped to the cut
  EXPECT_EQ(make_hit("/r/b", "b", 1, std::string(300, 'x'), 0, 1)["lineText"], std::string(300, 'x'));
  std::string wide;
  for (int i = 0; i < 301; ++i) wide += "字";
  EXPECT_EQ(make_hit("/r/b", "b", 1, wide, 0, 1)["lineText"], wide.substr(0, 900) + "…");
}
