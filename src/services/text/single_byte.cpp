/*
 * Builds the two-way table of a single-byte encoding on first request and keeps it for the life of
 * the process. The upper 128 bytes are read out of an ICU converter and then corrected, except for
 * two encodings filled in without ICU; the reverse list is derived from the forward one. A mutex
 * guards the shared map, but finished tables are constant, so text_codec.cpp reads them without
 * it. A null answer sends that codec on to its ICU path.
 */
#include "services/text/single_byte.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unicode/ucnv.h>

namespace tovrin {
namespace {

using E = Encoding;

// The ICU converter whose upper half matches the standard's index, apart from the overrides below.
const char* icu_converter(Encoding e) {
  switch (e) {
    case E::Ibm866: return "ibm-866_P100-1995";
    case E::Iso8859_2: return "ibm-912_P100-1995";
    case E::Iso8859_3: return "ibm-913_P100-2000";
    case E::Iso8859_4: return "ibm-914_P100-1995";
    case E::Iso8859_5: return "ibm-915_P100-1995";
    case E::Iso8859_6: return "ibm-1089_P100-1995";
    case E::Iso8859_7: return "ibm-9005_X110-2007";
    case E::Iso8859_8:
    case E::Iso8859_8I: return "ibm-5012_P100-1999";
    case E::Iso8859_10: return "iso-8859_10-1998";
    case E::Iso8859_13: return "ibm-921_P100-1995";
    case E::Iso8859_14: return "iso-8859_14-1998";
    case E::Iso8859_15: return "ibm-923_P100-1998";
    case E::Koi8R: return "ibm-878_P100-1996";
    case E::Koi8U: return "ibm-1168_P100-2002";
    case E::Macintosh: return "macos-0_2-10.2";
    case E::Windows874: return "windows-874-2000";
    case E::Windows1250: return "ibm-5346_P100-1998";
    case E::Windows1251: return "ibm-5347_P100-1998";
    case E::Windows1252: return "ibm-5348_P100-1997";
    case E::Windows1253: return "ibm-5349_P100-1998";
    case E::Windows1254: return "ibm-5350_P100-1998";
    case E::Windows1255: return "ibm-9447_P100-2002";
    case E::Windows1256: return "ibm-9448_X100-2005";
    case E::Windows1257: return "ibm-9449_P100-2002";
    case E::Windows1258: return "ibm-5354_P100-1998";
    case E::XMacCyrillic: return "macos-7_3-10.2";
    default: return nullptr;
  }
}

struct Override {
  unsigned char byte;
  char16_t code_point;  // 0: the standard leaves the byte unmapped
};

// Where the standard's index differs from the ICU table.
std::vector<Override> overrides(Encoding e) {
  switch (e) {
    case E::Koi8U: return {{0xAE, 0x045E}, {0xBE, 0x040E}};
    case E::Windows874:
      return {{0xDB, 0}, {0xDC, 0}, {0xDD, 0}, {0xDE, 0}, {0xFC, 0}, {0xFD, 0}, {0xFE, 0}, {0xFF, 0}};
    case E::Windows1253: return {{0xAA, 0}};
    case E::Windows1255: return {{0xCA, 0x05BA}};
    default: return {};
  }
}

// ISO-8859-16 has no ICU table here: 0x80 to 0x9F are the C1 controls, then these.
constexpr char16_t kIso8859_16Upper[96] = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB,
    0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

void fill_from_icu(const char* name, std::array<char16_t, 128>& table) {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> cnv(ucnv_open(name, &err), &ucnv_close);
  if (U_FAILURE(err)) throw std::runtime_error(fmt::format("ICU converter {} unavailable: {}", name, u_errorName(err)));
  // With the stop callback an unmapped byte leaves an error, stored below as 0. ICU's default
  // would write U+FFFD and make the byte look mapped.
  ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  for (int b = 0x80; b <= 0xFF; ++b) {
    char byte = static_cast<char>(b);
    const char* src = &byte;
    UChar out[4];
    UChar* target = out;
    // ICU calls return at once when err already holds a failure, so one unmapped byte would
    // otherwise blank all those after it.
    err = U_ZERO_ERROR;
    ucnv_reset(cnv.get());
    ucnv_toUnicode(cnv.get(), &target, out + 4, &src, src + 1, nullptr, true, &err);
    table[b - 0x80] = U_SUCCESS(err) && target - out == 1 ? static_cast<char16_t>(out[0]) : 0;
  }
}

SingleByteTable build(Encoding e) {
  SingleByteTable t;
  if (e == E::XUserDefined) {
    for (int i = 0; i < 128; ++i) t.to_unicode[i] = static_cast<char16_t>(0xF780 + i);
  } else if (e == E::Iso8859_16) {
    for (int i = 0; i < 32; ++i) t.to_unicode[i] = static_cast<char16_t>(0x80 + i);
    // Index 32 is byte 0xA0. Byte 0xA4 is index 36, entry 4 of the constant: 0x20AC.
    std::copy(std::begin(kIso8859_16Upper), std::end(kIso8859_16Upper), t.to_unicode.begin() + 32);
  } else {
    fill_from_icu(icu_converter(e), t.to_unicode);
    // Must follow the ICU fill, which writes all 128 entries. For Windows1255, byte 0xCA lands at
    // 0xCA - 0x80 = 74.
    for (const Override& o : overrides(e)) t.to_unicode[o.byte - 0x80] = o.code_point;
  }
  for (int i = 0; i < 128; ++i)
    if (t.to_unicode[i] != 0) t.from_unicode.emplace_back(t.to_unicode[i], static_cast<unsigned char>(0x80 + i));
  // encode_single_byte does a binary search by code point here. If two bytes share a code point,
  // the lower byte sorts first and is the one found.
  std::sort(t.from_unicode.begin(), t.from_unicode.end());
  return t;
}

// The two encodings named here have no converter, so the null test alone would miss them.
bool is_single_byte(Encoding e) { return e == E::XUserDefined || e == E::Iso8859_16 || icu_converter(e) != nullptr; }

}  // namespace

const SingleByteTable* single_byte_table(Encoding e) {
  // Checked first because build would hand ucnv_open a null name, which opens ICU's default
  // converter instead of failing.
  if (!is_single_byte(e)) return nullptr;
  static std::mutex mutex;
  static std::map<Encoding, std::unique_ptr<const SingleByteTable>> tables;
  std::lock_guard lock(mutex);
  auto& slot = tables[e];
  // If build throws, the slot stays null and the next call tries again. Tables are never replaced
  // or removed, so returned pointers stay valid until static destruction.
  if (!slot) slot = std::make_unique<const SingleByteTable>(build(e));
  return slot.get();
}

}  // namespace tovrin
