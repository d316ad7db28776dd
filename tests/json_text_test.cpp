#include <gtest/gtest.h>

#include <string>

#include "lib/json_text.hpp"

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

// The page never sends a key twice; a text that does is no request, small object or large.
TEST(JsonText, RefusesAKeyGivenTwiceAndKeepsTheOrderOfMany) {
  EXPECT_TRUE(parse_json_text(R"({"a":1,"a":2})").is_discarded());
  EXPECT_TRUE(parse_json_text(R"({"args":{"settings":{"theme":"dark","theme":"light"}}})").is_discarded());
  std::string many = "{";
  for (int i = 0; i < 150000; ++i) many += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  Json parsed = parse_json_text(many + "}");
  ASSERT_EQ(parsed.size(), 150000u);
  EXPECT_EQ(parsed.begin().key(), "k0");
  EXPECT_EQ(parsed["k149999"], 149999u);
  EXPECT_TRUE(parse_json_text(many + ",\"k77\":0}").is_discarded());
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
