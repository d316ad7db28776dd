/*
 * Builds a complete TrueType file in memory, then writes such files to disk together with a
 * fontconfig configuration. The table functions fill a big-endian buffer each and return its
 * bytes; tiny_truetype_font puts a directory of tags, checksums, offsets and lengths in front of
 * them. Several tables describe one another: the glyph count, the metric count and the glyph
 * offsets must agree, so a change to the glyphs touches maxp, hhea, hmtx, loca and cmap together.
 */
#include "font_fixture.hpp"

#include <cstdint>
#include <filesystem>
#include <fmt/format.h>
#include <algorithm>
#include <tuple>

#include "test_support.hpp"

namespace tovrin::test {
namespace {

// Big-endian byte buffer. u16 keeps only the low 16 bits of its argument, so a negative number is
// stored as two's complement: -200 becomes FF 38.
class Bytes {
 public:
  void u16(unsigned v) {
    out_.push_back(static_cast<char>((v >> 8) & 0xff));
    out_.push_back(static_cast<char>(v & 0xff));
  }
  void u32(std::uint32_t v) {
    u16(v >> 16);
    u16(v & 0xffff);
  }
  void raw(const std::string& s) { out_ += s; }
  void pad4() {
    while (out_.size() % 4) out_.push_back('\0');
  }
  std::size_t size() const { return out_.size(); }
  const std::string& str() const { return out_; }

 private:
  std::string out_;
};

// Needs well-formed UTF-8: the lead byte alone decides how many bytes are read. E4 B8 AD gives
// 0x4E2D and is written as 4E 2D.
std::string utf16be(const std::string& utf8) {
  Bytes out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp;
    int extra;
    if (c < 0x80) cp = c, extra = 0;
    else if (c >> 5 == 6) cp = c & 0x1f, extra = 1;
    else if (c >> 4 == 14) cp = c & 0x0f, extra = 2;
    else cp = c & 0x07, extra = 3;
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
    i += 1 + extra;
    // Code points beyond 16 bits become a surrogate pair. For U+1F600 the remainder is 0xF600,
    // which gives D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.u16(0xd800 + (cp >> 10));
      out.u16(0xdc00 + (cp & 0x3ff));
    } else {
      out.u16(cp);
    }
  }
  return out.str();
}

// Sums the table as big-endian 32-bit words, wrapping at 2^32. A short last word is filled with
// zeros, which matches the padding put into the file: head has 54 bytes, so its last word holds
// two real ones.
std::uint32_t checksum(const std::string& table) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < table.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k)
      word = (word << 8) | (i + k < table.size() ? static_cast<unsigned char>(table[i + k]) : 0u);
    sum += word;
  }
  return sum;
}

std::string head_table() {
  Bytes b;
  b.u32(0x00010000);  // version
  b.u32(0x00010000);  // font revision
  b.u32(0);           // checksum adjustment
  b.u32(0x5F0F3CF5);  // magic
  b.u16(0x000B);      // flags
  b.u16(1000);        // units per em
  for (int i = 0; i < 4; ++i) b.u32(0);  // created, modified
  b.u16(0), b.u16(0), b.u16(400), b.u16(700);  // bounding box
  b.u16(0), b.u16(8), b.u16(2);                // mac style, lowest ppem, direction hint
  b.u16(0), b.u16(0);                          // short loca, glyph data format
  return b.str();
}

std::string hhea_table() {
  Bytes b;
  b.u32(0x00010000);
  b.u16(800), b.u16(static_cast<unsigned>(-200) & 0xffff), b.u16(0);  // ascender, descender, line gap
  b.u16(500), b.u16(0), b.u16(0), b.u16(400);                          // advance max, lsb, rsb, extent
  b.u16(1), b.u16(0), b.u16(0);                                        // caret
  for (int i = 0; i < 5; ++i) b.u16(0);                                // reserved, metric format
  // Must equal the number of advance and bearing pairs in hmtx_table.
  b.u16(2);                                                            // horizontal metrics
  return b.str();
}

std::string maxp_table() {
  Bytes b;
  b.u32(0x00010000);
  b.u16(2), b.u16(4), b.u16(1), b.u16(0), b.u16(0), b.u16(2);  // glyphs, points, contours, composites, zones
  for (int i = 0; i < 8; ++i) b.u16(0);
  return b.str();
}

std::string hmtx_table() {
  Bytes b;
  b.u16(500), b.u16(0), b.u16(500), b.u16(0);
  return b.str();
}

// Glyph 0 is empty; glyph 1 is a 400 by 700 box.
std::string glyf_table() {
  Bytes b;
  b.u16(1), b.u16(0), b.u16(0), b.u16(400), b.u16(700);
  b.u16(3), b.u16(0);  // last point of the contour, no instructions
  // Flag 1 marks a point on the curve and leaves the short and repeat forms unset, so the
  // coordinates below are full 16-bit deltas. They trace (0,0), (400,0), (400,700), (0,700).
  b.raw(std::string(4, '\x01'));
  for (unsigned dx : {0u, 400u, 0u, static_cast<unsigned>(-400) & 0xffff}) b.u16(dx);
  for (unsigned dy : {0u, 0u, 700u, 0u}) b.u16(dy);
  // The 34 bytes become 36; loca_table stores half the size, so it has to be even.
  b.pad4();
  return b.str();
}

std::string loca_table(std::size_t glyf_size) {
  Bytes b;
  // Two glyphs need three offsets, in halves because head selects the short format. Glyph 0 spans
  // 0 to 0 and is empty; glyph 1 spans 0 to 18, that is 36 bytes.
  b.u16(0), b.u16(0), b.u16(static_cast<unsigned>(glyf_size / 2));
  b.pad4();
  return b.str();
}

// "A" maps to glyph 1.
std::string cmap_table() {
  Bytes b;
  b.u16(0), b.u16(1), b.u16(3), b.u16(1), b.u32(12);
  b.u16(4), b.u16(32), b.u16(0), b.u16(4), b.u16(4), b.u16(1), b.u16(0);
  b.u16(0x41), b.u16(0xffff), b.u16(0), b.u16(0x41), b.u16(0xffff);
  // The delta is added modulo 65536: 0x41 + 0xFFC0 gives glyph 1. The closing segment 0xFFFF has
  // delta 1 and so gives glyph 0.
  b.u16((1 - 0x41) & 0xffff), b.u16(1), b.u16(0), b.u16(0);
  return b.str();
}

std::string name_table(const std::vector<FamilyName>& families) {
  struct Record {
    unsigned language, name_id;
    std::string text;
  };
  std::vector<Record> records;
  for (const auto& f : families) records.push_back({f.language, 1, utf16be(f.text)});
  records.push_back({0x0409, 2, utf16be("Regular")});
  // The format wants name records in ascending order. Platform and encoding are the same for all,
  // so language and name id decide: 0x0409/1, 0x0409/2, 0x0804/1.
  std::sort(records.begin(), records.end(),
            [](const Record& a, const Record& b) { return std::tie(a.language, a.name_id) < std::tie(b.language, b.name_id); });
  Bytes b;
  // The last field is where the strings start: three records give 6 + 36 = 42. Record offsets
  // count from there, not from the start of the table.
  b.u16(0), b.u16(static_cast<unsigned>(records.size())), b.u16(static_cast<unsigned>(6 + 12 * records.size()));
  std::string strings;
  for (const auto& r : records) {
    b.u16(3), b.u16(1), b.u16(r.language), b.u16(r.name_id);
    b.u16(static_cast<unsigned>(r.text.size())), b.u16(static_cast<unsigned>(strings.size()));
    strings += r.text;
  }
  b.raw(strings);
  return b.str();
}

std::string post_table() {
  Bytes b;
  // Version 3 carries no glyph names, so the header is the whole table.
  b.u32(0x00030000), b.u32(0), b.u16(static_cast<unsigned>(-100) & 0xffff), b.u16(50);
  for (int i = 0; i < 5; ++i) b.u32(0);
  return b.str();
}

}  // namespace

std::string tiny_truetype_font(const std::vector<FamilyName>& families) {
  std::string glyf = glyf_table();
  // Keep the tags in ascending order, as the table directory requires.
  const std::vector<std::pair<const char*, std::string>> tables = {
      {"cmap", cmap_table()}, {"glyf", glyf},        {"head", head_table()}, {"hhea", hhea_table()},
      {"hmtx", hmtx_table()}, {"loca", loca_table(glyf.size())}, {"maxp", maxp_table()},
      {"name", name_table(families)}, {"post", post_table()},
  };
  Bytes font;
  font.u32(0x00010000);
  font.u16(static_cast<unsigned>(tables.size()));
  // Search fields for 8 to 15 tables: the largest power of two is 8, so 8 * 16 = 128 and log2 is
  // 3. Nine tables leave 16 for the last field.
  font.u16(128), font.u16(3), font.u16(static_cast<unsigned>(tables.size() * 16 - 128));
  std::size_t offset = 12 + 16 * tables.size();
  std::string body;
  for (const auto& [tag, data] : tables) {
    font.raw(tag);
    font.u32(checksum(data));
    // Offsets count from the start of the file. With nine tables cmap lies at 156 and, being 44
    // bytes long, puts glyf at 200.
    font.u32(static_cast<std::uint32_t>(offset + body.size()));
    // The length excludes the padding added to body below, which only keeps the next table on a
    // four-byte boundary.
    font.u32(static_cast<std::uint32_t>(data.size()));
    body += data;
    while (body.size() % 4) body.push_back('\0');
  }
  font.raw(body);
  return font.str();
}

std::string write_font_fixture(const std::string& dir, const std::vector<std::vector<FamilyName>>& fonts) {
  std::filesystem::create_directories(dir + "/fonts");
  for (std::size_t i = 0; i < fonts.size(); ++i)
    write_bytes(fmt::format("{}/fonts/font{}.ttf", dir, i), tiny_truetype_font(fonts[i]));
  std::string conf = dir + "/fonts.conf";
  write_bytes(conf, fmt::format("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                "<fontconfig><dir>{0}/fonts</dir><cachedir>{0}/cache</cachedir></fontconfig>\n",
                                dir));
  return conf;
}

}  // namespace tovrin::test
