#pragma once
// Tiny TrueType fonts made at test time, and a fontconfig configuration that sees only them.
#include <string>
#include <vector>

namespace tovrin::test {

// One family name of a font: its text (UTF-8) and the Windows language id it is recorded under
// (0x0409 English, 0x0804 Chinese).
struct FamilyName {
  unsigned language;
  std::string text;
};

// A valid TrueType font with one glyph ("A") whose name table holds the given family names.
std::string tiny_truetype_font(const std::vector<FamilyName>& families);

// Writes the fonts into dir/fonts and a configuration naming only that folder (with its cache
// under dir/cache) as dir/fonts.conf; returns that file's path.
std::string write_font_fixture(const std::string& dir, const std::vector<std::vector<FamilyName>>& fonts);

}  // namespace tovrin::test
