/*
 * Lower-cases UTF-8 text and trims white space from its ends. Lower-casing finishes pure ASCII by
 * itself and opens an ICU case map per call for the rest. Trimming only moves two byte offsets and
 * returns a view into the caller's bytes.
 */
#include "services/text/unicode_text.hpp"

#include <memory>
#include <stdexcept>
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

namespace tovrin {

std::string to_lower_full(std::string_view text) {
  std::string out(text);
  bool ascii = true;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // For other text the pass above only detects the non-ASCII bytes: out is overwritten below and
  // ICU reads the untouched argument.
  if (ascii) return out;

  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", U_FOLD_CASE_DEFAULT, &err),
                                                           &ucasemap_close);
  if (U_FAILURE(err)) throw std::runtime_error("ICU case mapping unavailable");
  const auto length = static_cast<int32_t>(text.size());
  out.assign(text.size() * 3 + 4, '\0');  // lower-casing grows UTF-8 by at most this much
  int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(), length, &err);
  // On overflow ICU returns the length it needs, so the second call gets exactly n bytes; the
  // missing terminator is only a warning and does not count as a failure.
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    err = U_ZERO_ERROR;
    out.assign(static_cast<std::size_t>(n), '\0');
    n = ucasemap_utf8ToLower(map.get(), out.data(), n, text.data(), length, &err);
  }
  if (U_FAILURE(err)) throw std::runtime_error("lower-casing failed");
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    // A malformed sequence gives a negative c and ends the trim, so broken bytes stay in the
    // result.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = length;
  // Stopping at begin makes text of white space alone come out empty.
  while (end > begin) {
    int32_t prev = end;
    UChar32 c;
    U8_PREV(s, 0, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace tovrin
