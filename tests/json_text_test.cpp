#include <gtest/gtest.h>

#include <string>

#include "lib/json/json_text.hpp"

using namespace tovrin;

namespace {

std::string nlohmann_text(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

TEST(JsonText, WritesWhatNlohmannWrites) {
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  Json values[] = {
      Json::object({{"path", "/a/\"b\"\\c"}, {"n", 5}, {"neg", -7}, {"f", 0.1}, {"big", 18446744073709551615u}}),
      Json::array({nullptr, true, false, "", "中文 ✓ 😀", controls + "\x7f"}),
      Json("bad \xff utf-8 \xc3"),
      Json::object({{"bad\xfekey", Json::array({Json::object()})}, {"e", Json::array()}}),
      Json(1e300),
  };
  for (const Json& v : values) EXPECT_EQ(json_text(v), nlohmann_text(v)) << nlohmann_text(v);
  // Long strings are scanned eight bytes at a time: a byte to escape at every place of a word,
  // between plain and multi-byte characters (and the bytes just beside the escaped ranges).
  for (std::string filler : {std::string(40, 'a'), std::string("é中x😀é中x😀é中x😀é中x😀"), std::string(40, '!')}) {
    for (char special : {'\0', '\x1f', '"', '\\', '\n', ' ', '[', ']', '#'}) {
      for (std::size_t at = 0; at < 17; ++at) {
        std::string text = filler;
        text.insert(at, 1, special);
        EXPECT_EQ(json_text(Json(text)), nlohmann_text(Json(text))) << nlohmann_text(Json(text));
      }
    }
  }
}

TEST(JsonText, ReadsWhatNlohmannReads) {
  const char* texts[] = {
      R"({"kind":"command","cmd":"read_file","args":{"path":"/a.md","n":5,"neg":-3,"x":1.5e3}})",
      R"([18446744073709551615, 18446744073709551616, -9223372036854775808, 1e300])",
      R"({"a":1,"b":"\u00e9\ud83d\ude00\n"})",
      R"("just a string")",
  };
  for (const char* t : texts) {
    Json ours = parse_json_text(t);
    Json theirs = Json::parse(t, nullptr, false);
    EXPECT_EQ(ours, theirs) << t;
    EXPECT_EQ(nlohmann_text(ours), nlohmann_text(theirs)) << t;
  }
  // Types matter to the argument reader: unsigned for non-negative integers.
  EXPECT_TRUE(parse_json_text(R"({"n":5})")["n"].is_number_unsigned());
  EXPECT_TRUE(parse_json_text(R"({"n":-5})")["n"].is_number_integer());
  EXPECT_FALSE(parse_json_text(R"({"n":-5})")["n"].is_number_unsigned());
}

namespace {

std::string object_of_keys(int count, const std::string& extra = "") {
  std::string text = "{";
  for (int i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text + extra + "}";
}

// The text inside an array whose other item no 64-bit integer holds, which sends the reader
// down its second path (the one for texts the fast parser refuses).
std::string beside_a_huge_integer(const std::string& text) { return "[" + text + ",18446744073709551616]"; }

}  // namespace

// The page never sends a key twice; a text that does is no request, small object or large,
// whichever of the two paths reads it. Objects keep their order and are built in linear time.
TEST(JsonText, RefusesAKeyGivenTwiceAndKeepsTheOrderOfMany) {
  std::string deep_open(1100, '['), deep_close(1100, ']');
  struct Case {
    std::string text;
    bool refused;
  } cases[] = {
      {R"({"a":1,"a":2})", true},
      {R"({"args":{"settings":{"theme":"dark","theme":"light"}}})", true},
      {R"([{"a":1},{"a":2}])", false},
      {R"({"a":{"a":1}})", false},
      {object_of_keys(15, R"(,"k0":0)"), true},  // the 16th key repeats: found by the scan
      {object_of_keys(16, R"(,"k3":0)"), true},  // the 17th: found by the set
      {object_of_keys(16, R"(,"k16":0)"), false},
      {object_of_keys(150000), false},
      {object_of_keys(150000, R"(,"k77":0)"), true},
      // Deeper than the fast parser goes, so read by the second path alone.
      {deep_open + R"({"x":1,"y":2})" + deep_close, false},
      {deep_open + R"({"x":1,"x":2})" + deep_close, true},
  };
  for (const Case& c : cases) {
    std::string shown = c.text.substr(0, 60);
    Json alone = parse_json_text(c.text);
    Json wrapped = parse_json_text(beside_a_huge_integer(c.text));
    EXPECT_EQ(alone.is_discarded(), c.refused) << shown;
    EXPECT_EQ(wrapped.is_discarded(), c.refused) << "beside a huge integer: " << shown;
    if (c.refused) continue;
    // Compact texts of integers read back to the same text: every key, in its order.
    EXPECT_EQ(json_text(alone), c.text) << shown;
    ASSERT_TRUE(wrapped.is_array()) << shown;
    EXPECT_EQ(json_text(wrapped[0]), c.text) << "beside a huge integer: " << shown;
  }
}

TEST(JsonText, RefusesWhatIsNotJson) {
  // Numbers beyond a double are refused by both readers.
  for (const char* t : {"", "{", "{\"a\":}", "[1,]", "nul", "{\"a\":1} trailing", "\"\xff\"", "[1e400]"})
    EXPECT_TRUE(parse_json_text(t).is_discarded()) << t;
}

TEST(JsonText, WritesTextWrittenBeforehandAsItIs) {
  Json reply = Json::object();
  reply["ok"] = true;
  reply["value"] = raw_json(R"({"name":"a","children":[]})");
  EXPECT_TRUE(is_raw_json(reply["value"]));
  EXPECT_FALSE(is_raw_json(Json::binary({1, 2})));
  EXPECT_EQ(json_text(reply), R"({"ok":true,"value":{"name":"a","children":[]}})");
  std::string out;
  append_json_string(out, "q\"\n\xff");
  EXPECT_EQ(out, "\"q\\\"\\n\xEF\xBF\xBD\"");
}
