#include "services/text/charset_detect.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <uchardet/uchardet.h>

#include "services/text/text_codec.hpp"

namespace tovrin {
namespace {

// The detector's answer as a standard encoding, when there is one it may give.
std::optional<Encoding> standard_encoding(std::string_view answer) {
  // Simplified Chinese is named GB18030; most files are GBK (see below), and saving them keeps
  // them so.
  if (answer == "GB18030") return Encoding::Gbk;
  if (answer == "UHC") return Encoding::EucKr;  // the standard's EUC-KR is the unified Hangul code
  if (answer == "MAC-CYRILLIC") return Encoding::XMacCyrillic;
  std::optional<Encoding> e = encoding_for_label(answer);
  if (e == Encoding::Utf8 || e == Encoding::Replacement) return std::nullopt;
  return e;
}

// The detector settles early on clear text; feeding it in pieces lets it stop there.
constexpr std::size_t kChunk = 64 * 1024;

// Up to this length the detector has too little to go on, and its single-byte guesses for CJK
// notes are mostly wrong.
constexpr std::size_t kShortInput = 64;
// The share of a note's multi-byte characters that must be common ones of a CJK encoding.
constexpr double kCommonShare = 0.75;

bool in(unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }

// A note's characters as one CJK encoding reads them: how many take more than one byte (or are
// half-width kana), and how many of those are among the encoding's common characters (its
// punctuation, kana or Hangul, and its first level of ideographs). None when a byte sequence is
// not valid in it.
struct CjkReading {
  int multi = 0;
  int common = 0;
};

std::optional<CjkReading> read_as(Encoding e, std::string_view b) {
  CjkReading r;
  for (std::size_t i = 0; i < b.size();) {
    auto c = static_cast<unsigned char>(b[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (e == Encoding::ShiftJis && in(c, 0xA1, 0xDF)) {  // half-width katakana
      ++r.multi;
      ++i;
      continue;
    }
    if (i + 1 >= b.size()) return std::nullopt;
    auto t = static_cast<unsigned char>(b[i + 1]);
    bool valid = false, common = false;
    switch (e) {
      case Encoding::Gbk:
        valid = in(c, 0x81, 0xFE) && in(t, 0x40, 0xFE) && t != 0x7F;
        common = (in(c, 0xA1, 0xA3) || in(c, 0xB0, 0xD7)) && in(t, 0xA1, 0xFE);
        break;
      case Encoding::Big5:
        valid = in(c, 0x81, 0xFE) && (in(t, 0x40, 0x7E) || in(t, 0xA1, 0xFE));
        common = in(c, 0xA1, 0xA3) || in(c, 0xA4, 0xC5) || (c == 0xC6 && t <= 0x7E);
        break;
      case Encoding::ShiftJis:
        valid = (in(c, 0x81, 0x9F) || in(c, 0xE0, 0xFC)) && in(t, 0x40, 0xFC) && t != 0x7F;
        common = in(c, 0x81, 0x84) || in(c, 0x88, 0x9F);
        break;
      case Encoding::EucKr:
        valid = in(c, 0x81, 0xFE) && in(t, 0x41, 0xFE);
        common = (c == 0xA1 || in(c, 0xB0, 0xC8)) && in(t, 0xA1, 0xFE);
        break;
      default:
        return std::nullopt;
    }
    if (!valid) return std::nullopt;
    ++r.multi;
    r.common += common;
    i += 2;
  }
  if (r.multi == 0 || decode_without_bom(e, b).had_errors) return std::nullopt;
  return r;
}

// For a short note given a single-byte guess: the CJK encoding that reads it as mostly common
// characters, if one does. Ties go to the first in the list; Korean, which spaces its words,
// wins a tie when the note has a space between two of its characters.
std::optional<Encoding> short_cjk_note(std::string_view bytes) {
  const Encoding candidates[] = {Encoding::Gbk, Encoding::Big5, Encoding::ShiftJis, Encoding::EucKr};
  std::optional<Encoding> best;
  double best_share = 0;
  bool spaced = false;
  for (std::size_t i = 1; i + 1 < bytes.size(); ++i)
    if (bytes[i] == ' ' && (static_cast<unsigned char>(bytes[i - 1]) & 0x80) && (static_cast<unsigned char>(bytes[i + 1]) & 0x80))
      spaced = true;
  for (Encoding e : candidates) {
    std::optional<CjkReading> r = read_as(e, bytes);
    if (!r) continue;
    double share = static_cast<double>(r->common) / r->multi;
    if (share < kCommonShare) continue;
    if (!best || share > best_share || (share == best_share && e == Encoding::EucKr && spaced)) {
      best = e;
      best_share = share;
    }
  }
  return best;
}

// Whether GB18030 bytes hold a four-byte sequence (a lead byte, a digit, a lead byte, a digit),
// which GBK has not: such a file is GB18030, and only that label saves it back unchanged.
bool has_four_byte_sequence(std::string_view b) {
  for (std::size_t i = 0; i + 1 < b.size();) {
    auto c = static_cast<unsigned char>(b[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    auto t = static_cast<unsigned char>(b[i + 1]);
    if (in(c, 0x81, 0xFE) && in(t, 0x30, 0x39) && i + 3 < b.size() &&
        in(static_cast<unsigned char>(b[i + 2]), 0x81, 0xFE) && in(static_cast<unsigned char>(b[i + 3]), 0x30, 0x39))
      return true;
    i += 2;
  }
  return false;
}

bool is_cjk(Encoding e) {
  return e == Encoding::Gbk || e == Encoding::Gb18030 || e == Encoding::Big5 || e == Encoding::EucJp ||
         e == Encoding::Iso2022Jp || e == Encoding::ShiftJis || e == Encoding::EucKr;
}

}  // namespace

Encoding detect_legacy_encoding(std::string_view bytes) {
  std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                                           &uchardet_delete);
  if (!detector) throw std::runtime_error("charset detector unavailable");
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    std::size_t n = std::min(kChunk, bytes.size() - at);
    if (uchardet_handle_data(detector.get(), bytes.data() + at, n) != 0) break;
  }
  uchardet_data_end(detector.get());
  const char* answer = uchardet_get_charset(detector.get());
  Encoding guess = standard_encoding(answer ? answer : "").value_or(Encoding::Windows1252);
  if (guess == Encoding::Gbk && has_four_byte_sequence(bytes)) return Encoding::Gb18030;
  if (bytes.size() <= kShortInput && !is_cjk(guess))
    if (std::optional<Encoding> cjk = short_cjk_note(bytes)) return *cjk;
  return guess;
}

}  // namespace tovrin
