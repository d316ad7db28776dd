// Large strings beside the text of a bridge message: requests put back together, answers split.
#include <gtest/gtest.h>

#include "lib/json/bridge_message.hpp"
#include "lib/json/json_text.hpp"

using tovrin::attach_strings;
using tovrin::Json;
using tovrin::kDetachedStringMin;
using tovrin::reply_parts;

namespace {

// A large text with what JSON would have to escape, and multi-byte characters.
std::string large_text() {
  // Whole lines are added until the size reaches the minimum, so the text is never below it and,
  // at 28 bytes of UTF-8 a line, passes it by at most 27 bytes.
  std::string s;
  while (s.size() < kDetachedStringMin) s += "段落 \"quoted\" \\ tab\t line\n";
  return s;
}

}  // namespace

// Strings pair with names by position: the first goes to `content`, the second to `extra`. The
// names decide, not the length, so "small" is put back as well.
TEST(BridgeMessage, StringsSentBesideARequestGoBackIntoItsArguments) {
  std::string big = large_text();
  auto request = attach_strings(
      Json::parse(R"({"cmd":"write_file","args":{"path":"/a"},"detached":["content","extra"]})"),
      {big, "small"});
  ASSERT_TRUE(request) << request.error();
  // The whole request is compared, so this also holds that `detached` itself is gone once its
  // strings are in place.
  EXPECT_EQ(*request, (Json{{"cmd", "write_file"}, {"args", {{"path", "/a"}, {"content", big}, {"extra", "small"}}}}));

  // A request without strings beside it passes unchanged, and one without arguments gets them.
  auto plain = attach_strings(Json::parse(R"({"cmd":"x","args":{"a":1}})"), {});
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, Json::parse(R"({"cmd":"x","args":{"a":1}})"));
  auto no_args = attach_strings(Json::parse(R"({"cmd":"x","detached":["t"]})"), {"v"});
  ASSERT_TRUE(no_args);
  EXPECT_EQ((*no_args)["args"], Json::parse(R"({"t":"v"})"));
}

TEST(BridgeMessage, StringsThatDoNotPairWithTheirNamesAreRefused) {
  // Each row breaks one rule, and `why` is a piece of the error expected for it. "AAEC" is valid
  // Base64, so the rows using it fail over their names alone, while "AAE" has a wrong length and
  // "AA!C" a character outside the alphabet.
  struct Case {
    const char* request;
    std::vector<std::string> strings;
    const char* why;
  } cases[] = {
      {R"({"cmd":"x","args":{}})", {"s"}, "names none"},
      {R"({"cmd":"x","args":{},"detached":["a","b"]})", {"s"}, "2 names for 1 strings"},
      {R"({"cmd":"x","args":{},"detached":["a"]})", {}, "1 names for 0 strings"},
      {R"({"cmd":"x","args":{},"detached":"a"})", {"s"}, "not a list"},
      {R"({"cmd":"x","args":{},"detached":[7]})", {"s"}, "not a list"},
      {R"({"cmd":"x","args":{"a":"in text"},"detached":["a"]})", {"s"}, "given twice"},
      {R"({"cmd":"x","args":{},"detached":["a","a"]})", {"s", "t"}, "given twice"},
      {R"({"cmd":"x","args":[1],"detached":["a"]})", {"s"}, "not an object"},
      {R"([1,2])", {"s"}, "names none"},
      {R"({"cmd":"x","args":{},"bytes":["a"]})", {}, "names no string"},
      {R"({"cmd":"x","args":{},"detached":["a"],"bytes":"a"})", {"AAEC"}, "not a list"},
      {R"({"cmd":"x","args":{},"detached":["a"],"bytes":["b"]})", {"AAEC"}, "not sent beside"},
      {R"({"cmd":"x","args":{},"detached":["a"],"bytes":["a"]})", {"AAE"}, "not Base64"},
      {R"({"cmd":"x","args":{},"detached":["a"],"bytes":["a"]})", {"AA!C"}, "not Base64"},
  };
  for (const auto& c : cases) {
    auto request = attach_strings(Json::parse(c.request), c.strings);
    ASSERT_FALSE(request) << c.request;
    EXPECT_NE(request.error().find(c.why), std::string::npos) << c.request << ": " << request.error();
  }
}

TEST(BridgeMessage, LargeStringsOfAnAnswerGoBesideItsText) {
  std::string big = large_text();
  // One byte under the minimum, this text has to stay in the answer, which pins the limit from
  // below.
  std::string just_below(kDetachedStringMin - 1, 'x');

  auto value = reply_parts(true, Json(big));
  // An answer that is itself a string has no member name to list, so the empty name stands for the
  // value as a whole and null holds its place.
  EXPECT_EQ(value.text, R"({"ok":true,"value":null,"detached":[""]})");
  ASSERT_EQ(value.strings.size(), 1u);
  EXPECT_EQ(value.strings[0], big);

  auto members = reply_parts(true, Json{{"path", "/a"}, {"content", big}, {"note", just_below}, {"more", big}});
  // Only `content` and `more` leave the value, and their names are listed in member order. The
  // strings must follow that same order, since position is all that links them.
  EXPECT_EQ(Json::parse(members.text),
            (Json{{"ok", true}, {"value", {{"path", "/a"}, {"note", just_below}}}, {"detached", {"content", "more"}}}));
  EXPECT_EQ(members.strings, (std::vector<std::string>{big, big}));

  // Small answers, errors, nested strings and text that is not UTF-8 stay in the text as before.
  std::string bad = big;
  // The byte 0xFF never occurs in UTF-8. The length is unchanged, so it is the encoding alone that
  // keeps this text from being sent beside the answer.
  bad[10] = '\xff';
  const Json kept[] = {Json(just_below), Json{{"inner", {{"content", big}}}}, Json::array({big}), Json{{"content", bad}}};
  for (const Json& v : kept) {
    auto parts = reply_parts(true, v);
    EXPECT_TRUE(parts.strings.empty());
    EXPECT_EQ(parts.text, R"({"ok":true,"value":)" + tovrin::json_text(v) + "}");
  }
  // The same text that was detached from a successful answer stays inline here, because only
  // values are split, not errors.
  auto error = reply_parts(false, Json(big));
  EXPECT_TRUE(error.strings.empty());
  EXPECT_EQ(error.text, R"({"ok":false,"error":)" + tovrin::json_text(Json(big)) + "}");
}
