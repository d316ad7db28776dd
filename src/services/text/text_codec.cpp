#include "services/text/text_codec.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <memory>
#include <span>
#include <stdexcept>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include "lib/text/utf8.hpp"
#include "services/text/single_byte.hpp"

namespace tovrin {
namespace {

using E = Encoding;
constexpr char32_t kReplacement = 0xFFFD;

char* put_utf8(char* d, char32_t cp) {
  if (cp < 0x80) {
    *d++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *d++ = static_cast<char>(0xC0 | (cp >> 6));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *d++ = static_cast<char>(0xE0 | (cp >> 12));
    *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *d++ = static_cast<char>(0xF0 | (cp >> 18));
    *d++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return d;
}

void append_utf8(std::string& out, char32_t cp) {
  char buf[4];
  out.append(buf, static_cast<std::size_t>(put_utf8(buf, cp) - buf));
}

// Appends at most max_bytes to out: fill writes from the old end and answers the new end.
template <class F>
void append_through(std::string& out, std::size_t max_bytes, F&& fill) {
  const std::size_t old = out.size();
  out.resize_and_overwrite(old + max_bytes,
                           [&](char* p, std::size_t) { return static_cast<std::size_t>(fill(p + old) - p); });
}

// Calls f with each code point of the text while f answers true. False when the text is not
// valid UTF-8 or f stopped.
template <class F>
bool each_code_point(std::string_view text, F&& f) {
  if (!is_valid_utf8(text)) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    char32_t cp = *p;
    if (cp < 0x80) {
      p += 1;
    } else if (cp < 0xE0) {
      cp = ((cp & 0x1F) << 6) | (p[1] & 0x3F);
      p += 2;
    } else if (cp < 0xF0) {
      cp = ((cp & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      p += 3;
    } else {
      cp = ((cp & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
      p += 4;
    }
    if (!f(cp)) return false;
  }
  return true;
}

// The standard's UTF-8 decoder: each maximal malformed subpart becomes one U+FFFD.
DecodeResult decode_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return {std::string(bytes), false};
  DecodeResult r;
  r.text.reserve(bytes.size() + 16);
  char32_t cp = 0;
  int needed = 0, seen = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size();) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      ++i;
      if (b < 0x80) {
        r.text.push_back(static_cast<char>(b));
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1, cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2, cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3, cp = b & 0x07;
      } else {
        append_utf8(r.text, kReplacement);
        r.had_errors = true;
      }
      continue;
    }
    if (b < lower || b > upper) {
      // The byte starts over; the incomplete sequence before it is one error.
      needed = seen = 0, cp = 0, lower = 0x80, upper = 0xBF;
      append_utf8(r.text, kReplacement);
      r.had_errors = true;
      continue;
    }
    ++i;
    lower = 0x80, upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      append_utf8(r.text, cp);
      needed = seen = 0, cp = 0;
    }
  }
  if (needed != 0) {
    append_utf8(r.text, kReplacement);
    r.had_errors = true;
  }
  return r;
}

// The standard's shared UTF-16 decoder.
DecodeResult decode_utf16(std::string_view bytes, bool big_endian) {
  DecodeResult r;
  append_through(r.text, bytes.size() / 2 * 3 + 3, [&](char* d) {
    char16_t lead_surrogate = 0;
    auto error = [&] {
      d = put_utf8(d, kReplacement);
      r.had_errors = true;
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
      auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
      char16_t unit = big_endian ? static_cast<char16_t>((b0 << 8) | b1) : static_cast<char16_t>((b1 << 8) | b0);
      if (lead_surrogate != 0) {
        char16_t lead = std::exchange(lead_surrogate, 0);
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
          d = put_utf8(d, 0x10000 + ((static_cast<char32_t>(lead) - 0xD800) << 10) + (unit - 0xDC00));
          continue;
        }
        error();  // the unit itself is read again below
      }
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        lead_surrogate = unit;
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        error();
      } else {
        d = put_utf8(d, unit);
      }
    }
    if (i < bytes.size() || lead_surrogate != 0) error();
    return d;
  });
  return r;
}

std::optional<std::string> encode_utf16(std::string_view text, bool big_endian) {
  std::string out;
  out.reserve(text.size() * 2);
  auto unit = [&](char32_t u) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out.push_back(big_endian ? hi : lo);
    out.push_back(big_endian ? lo : hi);
  };
  bool ok = each_code_point(text, [&](char32_t cp) {
    if (cp < 0x10000) {
      unit(cp);
    } else {
      unit((cp >> 10) + 0xD7C0);
      unit(0xDC00 | (cp & 0x3FF));
    }
    return true;
  });
  if (!ok) return std::nullopt;
  return out;
}

DecodeResult decode_single_byte(const SingleByteTable& table, std::string_view bytes) {
  DecodeResult r;
  append_through(r.text, bytes.size() * 3, [&](char* d) {
    for (char c : bytes) {
      auto b = static_cast<unsigned char>(c);
      if (b < 0x80) {
        *d++ = c;
        continue;
      }
      char16_t cp = table.to_unicode[b - 0x80];
      if (cp == 0) r.had_errors = true;
      d = put_utf8(d, cp == 0 ? kReplacement : cp);
    }
    return d;
  });
  return r;
}

std::optional<std::string> encode_single_byte(const SingleByteTable& table, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool ok = each_code_point(text, [&](char32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      return true;
    }
    auto it = std::lower_bound(table.from_unicode.begin(), table.from_unicode.end(), cp,
                               [](const auto& entry, char32_t c) { return entry.first < c; });
    if (it == table.from_unicode.end() || it->first != cp) return false;
    out.push_back(static_cast<char>(it->second));
    return true;
  });
  if (!ok) return std::nullopt;
  return out;
}

// ---- The CJK encodings through ICU ----

struct EncodeOverride {
  char32_t code_point;
  std::string_view bytes;
};

// How one ICU converter is brought in line with the standard.
struct IcuProfile {
  const char* converter;
  char16_t lone_0x80 = 0;        // a lone byte 0x80, which the converter rejects, decodes to this
  bool ibm_controls = false;     // the converter exchanges 0x1A, 0x1C and 0x7F (IBM control order)
  // Characters the converter reads from bytes that the standard treats as malformed.
  bool (*not_in_standard)(char32_t) = nullptr;
  bool gbk = false;              // encoding: no four-byte sequences, U+20AC as the byte 0x80
  std::span<const EncodeOverride> encode_overrides = {};
};

// The standard's Japanese encoders write YEN SIGN and OVERLINE as their ASCII bytes and MINUS SIGN
// as FULLWIDTH HYPHEN-MINUS; the round trip of a save then tells that the text would change.
constexpr EncodeOverride kShiftJisOverrides[] = {
    {0x0080, "\x80"}, {0x00A5, "\x5C"}, {0x203E, "\x7E"}, {0x2212, "\x81\x7C"}};
constexpr EncodeOverride kEucJpOverrides[] = {{0x00A5, "\x5C"}, {0x203E, "\x7E"}, {0x2212, "\xA1\xDD"}};

bool c1_control(char32_t c) { return c >= 0x80 && c <= 0x9F; }
// ICU's EUC-JP also reads 0x8E 0xE0 to 0x8E 0xE2 as CENT SIGN, POUND SIGN and NOT SIGN.
bool euc_jp_extra(char32_t c) { return c1_control(c) || c == 0xA2 || c == 0xA3 || c == 0xAC; }

const IcuProfile& icu_profile(Encoding e) {
  static const IcuProfile gbk{.converter = "gb18030", .lone_0x80 = 0x20AC, .gbk = true};
  static const IcuProfile gb18030{.converter = "gb18030", .lone_0x80 = 0x20AC};
  static const IcuProfile big5{.converter = "ibm-1375_P100-2008"};  // Big5 with HKSCS-2008
  static const IcuProfile euc_jp{
      .converter = "euc-jp-2007", .not_in_standard = euc_jp_extra, .encode_overrides = kEucJpOverrides};
  static const IcuProfile iso2022jp{.converter = "ISO_2022,locale=ja,version=0"};
  static const IcuProfile shift_jis{.converter = "ibm-943_P15A-2003",  // windows-31j
                                 .lone_0x80 = 0x0080,
                                 .ibm_controls = true,
                                 .encode_overrides = kShiftJisOverrides};
  static const IcuProfile euc_kr{.converter = "windows-949-2000", .not_in_standard = c1_control};  // unified Hangul code
  switch (e) {
    case E::Gbk: return gbk;
    case E::Gb18030: return gb18030;
    case E::Big5: return big5;
    case E::EucJp: return euc_jp;
    case E::Iso2022Jp: return iso2022jp;
    case E::ShiftJis: return shift_jis;
    case E::EucKr: return euc_kr;
    default: throw std::logic_error("no ICU converter for this encoding");
  }
}

// IBM control order: ICU reads 0x1A as U+001C, 0x1C as U+007F and 0x7F as U+001A.
char32_t controls_from_ibm(char32_t cp) { return cp == 0x1C ? 0x1A : cp == 0x7F ? 0x1C : cp == 0x1A ? 0x7F : cp; }
char32_t controls_to_ibm(char32_t cp) { return cp == 0x1A ? 0x1C : cp == 0x1C ? 0x7F : cp == 0x7F ? 0x1A : cp; }

using Converter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

Converter open_converter(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  Converter cnv(ucnv_open(name, &err), &ucnv_close);
  if (U_FAILURE(err)) throw std::runtime_error(fmt::format("ICU converter {} unavailable: {}", name, u_errorName(err)));
  return cnv;
}

struct DecodeContext {
  const IcuProfile* profile;
  bool had_errors = false;
};

// Malformed or unmapped input becomes U+FFFD; a lone 0x80 is a character where the standard has one.
void on_malformed(const void* context, UConverterToUnicodeArgs* args, const char* units, int32_t length,
                  UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close and clone need nothing
  auto* ctx = static_cast<DecodeContext*>(const_cast<void*>(context));
  UChar out[2] = {0xFFFD, 0};
  int32_t n = 1;
  if (ctx->profile->lone_0x80 && length == 1 && static_cast<unsigned char>(units[0]) == 0x80) {
    out[0] = ctx->profile->lone_0x80;
  } else {
    ctx->had_errors = true;
    // An unmapped pair whose second byte is ASCII: that byte is a character of its own.
    if (reason == UCNV_UNASSIGNED && length == 2 && static_cast<unsigned char>(units[1]) < 0x80)
      out[n++] = static_cast<UChar>(units[1]);
  }
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, out, n, 0, err);
}

// Characters the standard encodes and the converter does not; anything else stops the conversion.
void on_unmappable(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32 cp,
                   UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  const auto* profile = static_cast<const IcuProfile*>(context);
  for (const EncodeOverride& o : profile->encode_overrides) {
    if (o.code_point != static_cast<char32_t>(cp)) continue;
    *err = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, o.bytes.data(), static_cast<int32_t>(o.bytes.size()), 0, err);
    return;
  }
  // *err stays set: unlike ICU's own stop callback, default-ignorable characters stop too.
}

// UTF-16 from the converter to UTF-8, with the profile's corrections.
class Utf8Sink {
 public:
  Utf8Sink(std::string& out, const IcuProfile& profile) : out_(out), profile_(profile) {}

  void append(const UChar* units, std::size_t n) {
    append_through(out_, n * 3 + 4, [&](char* d) {
      for (std::size_t k = 0; k < n; ++k) {
        char16_t u = units[k];
        if (lead_ != 0) {
          char16_t lead = std::exchange(lead_, 0);
          d = put_utf8(d, 0x10000 + ((static_cast<char32_t>(lead) - 0xD800) << 10) + (u - 0xDC00));
        } else if (u < 0x80) {
          *d++ = static_cast<char>(profile_.ibm_controls ? controls_from_ibm(u) : u);
        } else if (u >= 0xD800 && u <= 0xDBFF) {
          lead_ = u;  // ICU writes pairs whole, but a buffer may end between the two
        } else if (profile_.not_in_standard && profile_.not_in_standard(u)) {
          d = put_utf8(d, kReplacement);
          rejected = true;
        } else {
          d = put_utf8(d, u);
        }
      }
      return d;
    });
  }

  bool rejected = false;

 private:
  std::string& out_;
  const IcuProfile& profile_;
  char16_t lead_ = 0;
};

DecodeResult decode_icu(const IcuProfile& profile, std::string_view bytes) {
  Converter cnv = open_converter(profile.converter);
  DecodeContext ctx{&profile};
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setToUCallBack(cnv.get(), on_malformed, &ctx, nullptr, nullptr, &err);
  DecodeResult r;
  r.text.reserve(bytes.size() + bytes.size() / 2);
  Utf8Sink sink(r.text, profile);
  UChar buffer[16384];
  const char* src = bytes.data();
  const char* end = src + bytes.size();
  for (;;) {
    UChar* target = buffer;
    err = U_ZERO_ERROR;
    ucnv_toUnicode(cnv.get(), &target, buffer + std::size(buffer), &src, end, nullptr, true, &err);
    sink.append(buffer, static_cast<std::size_t>(target - buffer));
    if (err == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(err)) throw std::runtime_error(fmt::format("{} decoding failed: {}", profile.converter, u_errorName(err)));
    break;
  }
  r.had_errors = ctx.had_errors || sink.rejected;
  return r;
}

// GBK is gb18030 without its four-byte sequences and with U+20AC as the single byte 0x80.
bool gbk_from_gb18030(std::string& bytes) {
  char* d = bytes.data();
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      *d++ = bytes[i];
      continue;
    }
    if (i + 1 >= n) return false;
    auto next = static_cast<unsigned char>(bytes[i + 1]);
    if (next >= 0x30 && next <= 0x39) return false;
    if (b == 0xA2 && next == 0xE3) {
      *d++ = '\x80';
    } else {
      *d++ = bytes[i];
      *d++ = bytes[i + 1];
    }
    ++i;
  }
  bytes.resize(static_cast<std::size_t>(d - bytes.data()));
  return true;
}

std::optional<std::string> encode_icu(const IcuProfile& profile, std::string_view text) {
  std::u16string units(text.size(), u'\0');  // never more units than UTF-8 bytes
  char16_t* u = units.data();
  bool ok = each_code_point(text, [&](char32_t cp) {
    if (profile.not_in_standard && profile.not_in_standard(cp)) return false;
    if (profile.ibm_controls) cp = controls_to_ibm(cp);
    if (cp < 0x10000) {
      *u++ = static_cast<char16_t>(cp);
    } else {
      *u++ = static_cast<char16_t>((cp >> 10) + 0xD7C0);
      *u++ = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
    return true;
  });
  units.resize(static_cast<std::size_t>(u - units.data()));
  if (!ok) return std::nullopt;
  Converter cnv = open_converter(profile.converter);
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setFromUCallBack(cnv.get(), on_unmappable, &profile, nullptr, nullptr, &err);
  std::string out;
  out.reserve(text.size());
  char buffer[32768];
  const UChar* src = units.data();
  const UChar* end = src + units.size();
  for (;;) {
    char* target = buffer;
    err = U_ZERO_ERROR;
    ucnv_fromUnicode(cnv.get(), &target, buffer + sizeof buffer, &src, end, nullptr, true, &err);
    out.append(buffer, static_cast<std::size_t>(target - buffer));
    if (err == U_BUFFER_OVERFLOW_ERROR) continue;
    if (err == U_INVALID_CHAR_FOUND || err == U_ILLEGAL_CHAR_FOUND) return std::nullopt;
    if (U_FAILURE(err)) throw std::runtime_error(fmt::format("{} encoding failed: {}", profile.converter, u_errorName(err)));
    break;
  }
  if (profile.gbk && !gbk_from_gb18030(out)) return std::nullopt;
  return out;
}

}  // namespace

DecodeResult decode_without_bom(Encoding e, std::string_view bytes) {
  switch (e) {
    case E::Utf8: return decode_utf8(bytes);
    case E::Utf16Be: return decode_utf16(bytes, true);
    case E::Utf16Le: return decode_utf16(bytes, false);
    case E::Replacement:
      if (bytes.empty()) return {};
      return {"\xEF\xBF\xBD", true};
    default:
      if (const SingleByteTable* table = single_byte_table(e)) return decode_single_byte(*table, bytes);
      return decode_icu(icu_profile(e), bytes);
  }
}

DecodeResult decode_with_bom_sniffing(Encoding e, std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return decode_utf8(bytes.substr(3));
  if (bytes.starts_with("\xFE\xFF")) return decode_utf16(bytes.substr(2), true);
  if (bytes.starts_with("\xFF\xFE")) return decode_utf16(bytes.substr(2), false);
  return decode_without_bom(e, bytes);
}

std::optional<std::string> encode(Encoding e, std::string_view text) {
  switch (e) {
    case E::Utf8:
    case E::Replacement:
      if (!is_valid_utf8(text)) return std::nullopt;
      return std::string(text);
    case E::Utf16Be:
    case E::Utf16Le:
      return encode_utf16(text, e == E::Utf16Be);
    default:
      if (const SingleByteTable* table = single_byte_table(e)) return encode_single_byte(*table, text);
      return encode_icu(icu_profile(e), text);
  }
}

}  // namespace tovrin
