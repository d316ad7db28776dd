/*
 * Tries the firm signs of an encoding before the detector's guess, and records in the result's
 * label and flags which one decided. Marked input goes through marked, which gets only the bytes
 * after the mark.
 */
#include "services/text/decode_text.hpp"

#include "lib/text/utf8.hpp"
#include "services/text/charset_detect.hpp"
#include "services/text/text_codec.hpp"

namespace tovrin {
namespace {

DecodedText marked(std::string label, Encoding e, std::string_view rest, bool is_utf8) {
  // A second mark after the first one is sniffed and removed as well.
  DecodeResult r = decode_with_bom_sniffing(e, rest);
  return {std::move(r.text), std::move(label), true, is_utf8, r.had_errors};
}

}  // namespace

DecodedText decode_text(std::string_view bytes) {
  // Tested before the validity check because the mark is itself valid UTF-8 and would otherwise
  // stay in the text as U+FEFF.
  if (bytes.starts_with("\xEF\xBB\xBF")) return marked("utf-8-bom", Encoding::Utf8, bytes.substr(3), true);
  if (bytes.starts_with("\xFF\xFE")) return marked("utf-16le", Encoding::Utf16Le, bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return marked("utf-16be", Encoding::Utf16Be, bytes.substr(2), false);
  if (is_valid_utf8(bytes)) return {std::string(bytes), "utf-8", false, true, false};
  Encoding guess = detect_legacy_encoding(bytes);
  DecodeResult r = decode_without_bom(guess, bytes);
  return {std::move(r.text), std::string(encoding_name(guess)), false, false, r.had_errors};
}

}  // namespace tovrin
