#pragma once
// The encodings of the WHATWG Encoding Standard, their canonical names and their labels.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tovrin {

enum class Encoding : std::uint8_t {
  Utf8,
  Ibm866,
  Iso8859_2,
  Iso8859_3,
  Iso8859_4,
  Iso8859_5,
  Iso8859_6,
  Iso8859_7,
  Iso8859_8,
  Iso8859_8I,
  Iso8859_10,
  Iso8859_13,
  Iso8859_14,
  Iso8859_15,
  Iso8859_16,
  Koi8R,
  Koi8U,
  Macintosh,
  Windows874,
  Windows1250,
  Windows1251,
  Windows1252,
  Windows1253,
  Windows1254,
  Windows1255,
  Windows1256,
  Windows1257,
  Windows1258,
  XMacCyrillic,
  Gbk,
  Gb18030,
  Big5,
  EucJp,
  Iso2022Jp,
  ShiftJis,
  EucKr,
  Replacement,
  Utf16Be,
  Utf16Le,
  XUserDefined,
};

// The canonical name, spelt as the standard does ("UTF-8", "GBK", "Shift_JIS", "windows-1252").
std::string_view encoding_name(Encoding e);

// The standard's "get an encoding": ASCII white space around the label is ignored, and so is
// ASCII case. None for a text that is no label.
std::optional<Encoding> encoding_for_label(std::string_view label);

}  // namespace tovrin
