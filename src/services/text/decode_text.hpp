#pragma once
// Bytes of a text file to text, with the encoding label the file is written back in.
#include <string>
#include <string_view>

namespace tovrin {

struct DecodedText {
  std::string text;      // without a byte-order mark
  std::string encoding;  // "utf-8-bom", "utf-16le", "utf-16be", "utf-8" or a legacy canonical name
  bool had_bom = false;
  bool is_utf8 = false;
  bool had_decode_errors = false;
};

// A byte-order mark decides first, then valid UTF-8, then the charset detector. Never fails.
DecodedText decode_text(std::string_view bytes);

}  // namespace tovrin
