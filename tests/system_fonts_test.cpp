/*
 * Checks the two font-listing commands against font sets made up for the occasion. Each test
 * writes fonts to a temporary folder, points FONTCONFIG_FILE at the resulting configuration, and
 * only then builds the host and calls a command. The declaration order matters on the way out too:
 * the host goes first, then the variable is put back, then the folder is removed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "font_fixture.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::FamilyName;
using tovrin::test::Reply;
using tovrin::test::TempDir;
using tovrin::test::TestHost;

namespace {

constexpr unsigned kEnglish = 0x0409;
constexpr unsigned kChinese = 0x0804;
// Recorded before English in the name table (records sort by language id).
constexpr unsigned kChineseTaiwan = 0x0404;

// Points fontconfig at a configuration for the test's lifetime.
class FontconfigFile {
 public:
  explicit FontconfigFile(const std::string& path) {
    // Copied into a string at once, since setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("FONTCONFIG_FILE")) old_ = old;
    ::setenv("FONTCONFIG_FILE", path.c_str(), 1);
  }
  ~FontconfigFile() {
    // A variable that was unset before is unset again, not left as an empty string.
    if (old_) ::setenv("FONTCONFIG_FILE", old_->c_str(), 1);
    else ::unsetenv("FONTCONFIG_FILE");
  }

 private:
  std::optional<std::string> old_;
};

// The outer list of fonts has one entry per font, the inner one that font's name records by
// language.
struct FontCase {
  const char* what;
  std::vector<std::vector<FamilyName>> fonts;
  Json expected;
};

}  // namespace

TEST(SystemFonts, ListsEachFamilyOnceTrimmedInByteOrder) {
  const std::vector<FontCase> cases = {
      // fontconfig strips ASCII spaces itself but keeps other white space.
      {"spaces around a name make no second entry",
       {{{kEnglish, "\u3000Fixture Sans\u00a0"}}, {{kEnglish, " Fixture Sans "}}, {{kEnglish, "Fixture Sans"}}},
       Json::array({"Fixture Sans"})},
      {"a name of white space alone is dropped", {{{kEnglish, "\u3000 \u00a0"}}, {{kEnglish, " \t "}}, {{kEnglish, "Kept"}}},
       Json::array({"Kept"})},
      {"upper case sorts before lower case", {{{kEnglish, "abc"}}, {{kEnglish, "Zed"}}}, Json::array({"Zed", "abc"})},
      {"CJK and other non-ASCII names come after Latin ones",
       {{{kChinese, "测试宋体"}}, {{kEnglish, "Ärger"}}, {{kEnglish, "zz Last Latin"}}},
       Json::array({"zz Last Latin", "Ärger", "测试宋体"})},
      {"the English name of a family wins over its others",
       {{{kChineseTaiwan, "測試黑體"}, {kEnglish, "Fixture Hei"}}}, Json::array({"Fixture Hei"})},
      {"no fonts at all", {}, Json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FontconfigFile conf(tovrin::test::write_font_fixture(dir.str(), c.fonts));
    TestHost host;
    Reply reply = host.call("list_system_fonts");
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value, c.expected);
  }
}

// The fixture's fonts hold the one letter "A": a family named otherwise cannot draw its name.
TEST(SystemFonts, NamesTheFamiliesThatCannotDrawTheirOwnName) {
  TempDir dir;
  FontconfigFile conf(tovrin::test::write_font_fixture(
      dir.str(), {{{kEnglish, "AAA"}}, {{kEnglish, "A A"}}, {{kEnglish, "Dingbats Like"}}, {{kChineseTaiwan, "測試"}, {kEnglish, "Zed"}}}));
  TestHost host;
  Reply reply = host.call("list_symbol_fonts");
  ASSERT_TRUE(reply.ok) << reply.error;
  // "A A" is absent although the fonts hold no other letter, so a space does not count against a
  // family.
  EXPECT_EQ(reply.value, Json::array({"Dingbats Like", "Zed"}));
  Reply all = host.call("list_system_fonts");
  ASSERT_TRUE(all.ok) << all.error;
  // Symbol families stay in the full list. "A A" precedes "AAA" because a space (0x20) sorts below
  // A (0x41).
  EXPECT_EQ(all.value, Json::array({"A A", "AAA", "Dingbats Like", "Zed"}));
}
