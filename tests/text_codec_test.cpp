#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "services/text/charset_detect.hpp"
#include "services/text/decode_text.hpp"
#include "services/text/encoding_labels.hpp"
#include "services/text/single_byte.hpp"
#include "services/text/text_codec.hpp"

using namespace tovrin;

namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TOVRIN_FIXTURES) + "/text/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string name_of(std::string_view label) {
  auto e = encoding_for_label(label);
  return e ? std::string(encoding_name(*e)) : "(none)";
}

Encoding enc(std::string_view label) { return *encoding_for_label(label); }

}  // namespace

TEST(EncodingLabels, LookupIgnoresAsciiSpaceAndCase) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {" UTF-8 ", "UTF-8"},        {"unicode-1-1-utf-8", "UTF-8"}, {"\tShift_JIS\n", "Shift_JIS"},
      {"x-sjis", "Shift_JIS"},     {"windows-31j", "Shift_JIS"},   {"GB2312", "GBK"},
      {"chinese", "GBK"},          {"gb18030", "gb18030"},         {"big5-hkscs", "Big5"},
      {"ks_c_5601-1987", "EUC-KR"}, {"windows-949", "EUC-KR"},      {"latin1", "windows-1252"},
      {"US-ASCII", "windows-1252"}, {"iso-8859-9", "windows-1254"}, {"tis-620", "windows-874"},
      {"koi8-ru", "KOI8-U"},       {"logical", "ISO-8859-8-I"},   {"x-mac-ukrainian", "x-mac-cyrillic"},
      {"utf-16", "UTF-16LE"},      {"ucs-2", "UTF-16LE"},         {"unicodefffe", "UTF-16BE"},
      {"iso-2022-kr", "replacement"}, {"hz-gb-2312", "replacement"}, {"x-user-defined", "x-user-defined"},
      // Not labels: unknown names, inner spaces, and white space that is not ASCII.
      {"utf-7", "(none)"},         {"utf 8", "(none)"},           {"\xC2\xA0utf-8", "(none)"},
      {"gbk2", "(none)"},          {"", "(none)"},
  };
  for (const auto& [label, name] : cases) EXPECT_EQ(name_of(label), name) << "label [" << label << "]";
}

// Bytes where the standard's tables differ from ICU's, and ASCII where ICU's IBM tables swap controls.
TEST(SingleByte, UpperHalfFollowsTheStandard) {
  struct Case {
    std::string_view label;
    unsigned char byte;
    char16_t code_point;  // 0: unmapped
  };
  const Case cases[] = {
      {"windows-1252", 0x80, 0x20AC}, {"windows-1252", 0x81, 0x0081}, {"windows-1252", 0x9D, 0x009D},
      {"koi8-u", 0xAE, 0x045E},       {"koi8-u", 0xBE, 0x040E},       {"windows-874", 0xDB, 0},
      {"windows-874", 0xFF, 0},       {"windows-1253", 0xAA, 0},      {"windows-1255", 0xCA, 0x05BA},
      {"iso-8859-16", 0xA4, 0x20AC},  {"iso-8859-16", 0xDE, 0x021A},  {"iso-8859-16", 0x85, 0x0085},
      {"ibm866", 0x80, 0x0410},       {"macintosh", 0xDB, 0x20AC},    {"x-user-defined", 0x80, 0xF780},
      {"x-user-defined", 0xFF, 0xF7FF},
  };
  for (const Case& c : cases) {
    const SingleByteTable* t = single_byte_table(enc(c.label));
    ASSERT_NE(t, nullptr) << c.label;
    EXPECT_EQ(t->to_unicode[c.byte - 0x80], c.code_point) << c.label << " byte " << int(c.byte);
  }
  DecodeResult ascii = decode_without_bom(Encoding::Ibm866, "\x1A\x1C\x7F");
  EXPECT_EQ(ascii.text, "\x1A\x1C\x7F");
  DecodeResult unmapped = decode_without_bom(Encoding::Windows874, "a\xDB");
  EXPECT_EQ(unmapped.text, "a\xEF\xBF\xBD");
  EXPECT_TRUE(unmapped.had_errors);
}

// Every byte of every single-byte encoding that decodes to a character encodes back to itself.
TEST(SingleByte, EveryMappedByteRoundTrips) {
  for (int i = 0; i <= static_cast<int>(Encoding::XUserDefined); ++i) {
    auto e = static_cast<Encoding>(i);
    const SingleByteTable* table = single_byte_table(e);
    if (!table) continue;
    std::string bytes;
    for (int b = 0; b < 256; ++b)
      if (b < 0x80 || table->to_unicode[b - 0x80] != 0) bytes.push_back(static_cast<char>(b));
    DecodeResult d = decode_without_bom(e, bytes);
    EXPECT_FALSE(d.had_errors) << encoding_name(e);
    EXPECT_EQ(encode(e, d.text), bytes) << encoding_name(e);
  }
}

TEST(Utf8Decoder, EachMalformedSubpartIsOneReplacement) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a\xE4\xB8" "b", "a\xEF\xBF\xBD" "b"},                            // cut sequence, then ASCII
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},            // an encoded surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                            // overlong
      {"x\xF0\x9F\x98", "x\xEF\xBF\xBD"},                                  // cut at the end
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const auto& [in, out] : cases) {
    DecodeResult d = decode_without_bom(Encoding::Utf8, in);
    EXPECT_EQ(d.text, out);
    EXPECT_TRUE(d.had_errors);
  }
}

TEST(Utf16, SurrogatesAndOddBytes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {std::string_view("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},              // a pair
      {std::string_view("\x00\xD8\x41\x00", 4), "\xEF\xBF\xBD" "A"},             // lead, then a letter
      {std::string_view("\x00\xDC", 2), "\xEF\xBF\xBD"},                          // lone trail
      {std::string_view("\x41\x00\x42", 3), "A\xEF\xBF\xBD"},                     // odd byte
      {std::string_view("\x41\x00\x00\xD8", 4), "A\xEF\xBF\xBD"},                 // lead at the end
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode_without_bom(Encoding::Utf16Le, in).text, out);
  EXPECT_EQ(encode(Encoding::Utf16Le, "A\xF0\x9F\x98\x80"), std::string("\x41\x00\x3D\xD8\x00\xDE", 6));
  EXPECT_EQ(encode(Encoding::Utf16Be, "A"), std::string("\x00\x41", 2));
}

TEST(BomSniffing, AMarkWinsOverTheGivenEncoding) {
  EXPECT_EQ(decode_with_bom_sniffing(Encoding::Gbk, "\xEF\xBB\xBF\xE4\xB8\xAD").text, "\xE4\xB8\xAD");
  EXPECT_EQ(decode_with_bom_sniffing(Encoding::Windows1252, std::string_view("\xFF\xFE\x41\x00", 4)).text, "A");
  EXPECT_EQ(decode_with_bom_sniffing(Encoding::Utf8, std::string_view("\xFE\xFF\x00\x41", 4)).text, "A");
  EXPECT_EQ(decode_without_bom(Encoding::Utf8, "\xEF\xBB\xBF" "A").text, "\xEF\xBB\xBF" "A");
}

TEST(CjkCodecs, WhereTheStandardDiffersFromIcu) {
  // A lone 0x80 is the euro sign in GBK and gb18030, U+0080 in Shift_JIS, an error in EUC-KR and EUC-JP.
  EXPECT_EQ(decode_without_bom(Encoding::Gbk, "\x80").text, "\xE2\x82\xAC");
  EXPECT_EQ(decode_without_bom(Encoding::Gb18030, "a\x80").text, "a\xE2\x82\xAC");
  EXPECT_FALSE(decode_without_bom(Encoding::Gb18030, "\x80").had_errors);
  EXPECT_EQ(decode_without_bom(Encoding::ShiftJis, "\x80").text, "\xC2\x80");
  EXPECT_TRUE(decode_without_bom(Encoding::EucKr, "\x80").had_errors);
  EXPECT_TRUE(decode_without_bom(Encoding::EucJp, "\x81").had_errors);

  // GBK writes the euro sign as 0x80 and has no four-byte sequences; gb18030 has them.
  EXPECT_EQ(encode(Encoding::Gbk, "\xE2\x82\xAC\xE4\xB8\xAD"), "\x80\xD6\xD0");
  EXPECT_EQ(encode(Encoding::Gbk, "\xF0\x9F\x98\x80"), std::nullopt);
  EXPECT_EQ(encode(Encoding::Gbk, "\xC2\x80"), std::nullopt);
  EXPECT_EQ(encode(Encoding::Gb18030, "\xF0\x9F\x98\x80"), "\x94\x39\xFC\x36");
  EXPECT_EQ(encode(Encoding::Gb18030, "\xE2\x82\xAC"), "\xA2\xE3");

  // Shift_JIS keeps ASCII controls in place (ICU's table has them in IBM order).
  EXPECT_EQ(decode_without_bom(Encoding::ShiftJis, "\x1A\x1C\x7F").text, "\x1A\x1C\x7F");
  EXPECT_EQ(encode(Encoding::ShiftJis, "\x1A\x1C\x7F"), "\x1A\x1C\x7F");
  // YEN SIGN and OVERLINE are written as the ASCII bytes, which read back as other characters.
  EXPECT_EQ(encode(Encoding::ShiftJis, "\xC2\xA5"), "\x5C");
  EXPECT_EQ(encode(Encoding::EucJp, "\xE2\x80\xBE"), "\x7E");
  EXPECT_EQ(encode(Encoding::ShiftJis, "\xE2\x88\x92"), "\x81\x7C");
  // A default-ignorable character is refused, not dropped.
  EXPECT_EQ(encode(Encoding::ShiftJis, "a\xE2\x80\x8B" "b"), std::nullopt);
  EXPECT_EQ(encode(Encoding::Windows1252, "a\xE2\x80\x8B" "b"), std::nullopt);
  // An unmapped pair with an ASCII second byte: one error, then the ASCII character.
  DecodeResult unmapped = decode_without_bom(Encoding::ShiftJis, "\x82\x40" "x");
  EXPECT_EQ(unmapped.text, "\xEF\xBF\xBD@x");
  EXPECT_TRUE(unmapped.had_errors);
}

// Every one- and two-byte sequence that decodes cleanly encodes to bytes that give the same text
// back (a few codes have a duplicate, so the bytes may be the other code of the same character).
TEST(CjkCodecs, CleanlyDecodedPairsSaveToTheSameText) {
  for (Encoding e : {Encoding::Gbk, Encoding::Gb18030, Encoding::Big5, Encoding::EucJp, Encoding::ShiftJis,
                     Encoding::EucKr}) {
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
      for (int trail = -1; trail <= 0xFF; ++trail) {
        std::string bytes(1, static_cast<char>(lead));
        if (trail >= 0) bytes.push_back(static_cast<char>(trail));
        DecodeResult d = decode_without_bom(e, bytes);
        if (d.had_errors) continue;
        std::optional<std::string> back = encode(e, d.text);
        ASSERT_TRUE(back) << encoding_name(e) << " " << std::hex << lead << " " << trail;
        EXPECT_EQ(decode_without_bom(e, *back).text, d.text) << encoding_name(e) << " " << std::hex << lead << trail;
      }
    }
  }
}

TEST(Detection, NamesTheEncodingOfRealText) {
  const std::pair<std::string, std::string_view> cases[] = {
      {"gbk.txt", "GBK"},          {"big5.txt", "Big5"},
      {"shift_jis.txt", "Shift_JIS"}, {"euc_kr.txt", "EUC-KR"},
      {"windows_1251.txt", "windows-1251"}, {"windows_1252.txt", "windows-1252"},
  };
  for (const auto& [file, name] : cases) EXPECT_EQ(encoding_name(detect_legacy_encoding(fixture(file))), name) << file;
}

TEST(Detection, NeverUtf8NorReplacement) {
  // Mostly UTF-8 with one bad byte: the detector would say UTF-8, which is not allowed.
  EXPECT_EQ(detect_legacy_encoding("caf\xC3\xA9 cr\xC3\xA8me \xFF br\xC3\xBBl\xC3\xA9" "e"), Encoding::Windows1252);
  // ISO-2022-KR would be the replacement encoding: the whole file one U+FFFD.
  EXPECT_EQ(detect_legacy_encoding("\x1B$)C\x0E\x21\x21\x0F text \x80"), Encoding::Windows1252);
  EXPECT_EQ(detect_legacy_encoding("\xFF"), Encoding::Windows1252);
}

// Short notes (2 to 64 bytes) in the legacy encodings. A short CJK note is read in a CJK
// encoding in which its bytes are valid; the single-byte ones stay single-byte. Prints the hit
// rate of each encoding.
TEST(Detection, ShortNotesInLegacyEncodings) {
  const std::vector<std::pair<Encoding, std::vector<std::string>>> table = {
      {Encoding::Gbk,
       {"中", "中文", "你好", "笔记", "今天天气很好", "会议记录：明天上午九点", "这是一个简短的中文笔记，用于测试编码识别。",
        "购物清单：牛奶、鸡蛋、面包和苹果", "第二章 数据结构与算法分析", "备忘：周五前提交季度报告", "我们下午三点在公司门口见面吧",
        "读书笔记：人类简史", "待办：买菜、做饭、洗衣服", "项目进度汇报", "电话号码：12345678", "天气晴，气温二十度左右"}},
      {Encoding::Big5,
       {"中文", "你好嗎", "今天天氣很好", "會議記錄：明天上午九點", "這是一個簡短的中文筆記", "購物清單：牛奶、雞蛋、麵包",
        "資料結構與演算法", "備忘：週五前提交報告", "讀書筆記", "我們下午三點見面"}},
      {Encoding::ShiftJis,
       {"日本", "こんにちは", "今日は良い天気です", "会議のメモ：明日の午前九時", "これは短い日本語のメモです。",
        "買い物リスト：牛乳、卵、パン", "東京駅で待ち合わせ", "ありがとうございます"}},
      {Encoding::EucKr,
       {"한국", "안녕하세요", "오늘은 날씨가 좋습니다", "회의 메모: 내일 오전 9시", "이것은 짧은 한국어 메모입니다",
        "장보기 목록: 우유, 계란, 빵", "감사합니다", "서울역에서 만나요"}},
      {Encoding::Windows1251,
       {"Привет", "Привет, мир!", "Список покупок: молоко, хлеб", "Встреча завтра в девять утра",
        "Это короткая заметка на русском языке.", "Да", "Москва", "Спасибо за помощь"}},
      {Encoding::Windows1252,
       {"Café", "Grüße aus München", "déjà vu", "Ça va très bien, merci!", "Über die Brücke gehen", "señor años niño",
        "naïve façade", "Smörgåsbord", "Tschüß", "crème brûlée"}},
  };
  std::map<Encoding, double> rate;
  for (const auto& [e, notes] : table) {
    int hits = 0;
    for (const auto& note : notes) {
      std::optional<std::string> bytes = encode(e, note);
      ASSERT_TRUE(bytes) << note;
      ASSERT_GE(bytes->size(), 2u);
      ASSERT_LE(bytes->size(), 64u) << note;
      Encoding got = detect_legacy_encoding(*bytes);
      // Windows-1251 and -1252 text read in a sibling single-byte table with the same letters counts.
      bool same_text = decode_without_bom(got, *bytes).text == note;
      if (got == e || same_text) ++hits;
      else std::printf("  %s read as %s: %s\n", std::string(encoding_name(e)).c_str(), std::string(encoding_name(got)).c_str(), note.c_str());
    }
    rate[e] = static_cast<double>(hits) / static_cast<double>(notes.size());
    std::printf("[short notes] %-12s %d/%zu\n", std::string(encoding_name(e)).c_str(), hits, notes.size());
  }
  EXPECT_EQ(rate[Encoding::Gbk], 1.0);
  EXPECT_GE(rate[Encoding::Big5], 0.7);
  EXPECT_GE(rate[Encoding::ShiftJis], 0.7);
  EXPECT_GE(rate[Encoding::Windows1251], 0.7);
  EXPECT_GE(rate[Encoding::Windows1252], 0.9);
}

// decode_text's rules, in order.
TEST(DecodeText, MarksThenUtf8ThenTheDetector) {
  struct Case {
    std::string bytes;
    std::string_view text, encoding;
    bool had_bom, is_utf8, had_errors;
  };
  const Case cases[] = {
      {"", "", "utf-8", false, true, false},
      {"\xFF\xFE", "", "utf-16le", true, false, false},
      {"\xFE\xFF", "", "utf-16be", true, false, false},
      {"\xEF\xBB\xBF", "", "utf-8-bom", true, true, false},
      {"\xEF\xBB\xBF" "a\xFF", "a\xEF\xBF\xBD", "utf-8-bom", true, true, true},
      {std::string("\xEF\xBB\xBF\xFF\xFE\x41\x00", 7), "A", "utf-8-bom", true, true, false},
      {std::string("\xFF\xFE\x41\x00\x42", 5), "A\xEF\xBF\xBD", "utf-16le", true, false, true},
      {std::string("\xFE\xFF\x00\x41", 4), "A", "utf-16be", true, false, false},
      {"\xEF\xBB", "\xC3\xAF\xC2\xBB", "windows-1252", false, false, false},  // two bytes of a mark: no mark
      {"plain \xE4\xB8\xAD", "plain \xE4\xB8\xAD", "utf-8", false, true, false},
  };
  for (const Case& c : cases) {
    DecodedText d = decode_text(c.bytes);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.encoding, c.encoding);
    EXPECT_EQ(d.had_bom, c.had_bom);
    EXPECT_EQ(d.is_utf8, c.is_utf8);
    EXPECT_EQ(d.had_decode_errors, c.had_errors);
  }
  DecodedText one = decode_text("\xFF");
  EXPECT_FALSE(one.is_utf8);
  EXPECT_FALSE(one.had_bom);
}
