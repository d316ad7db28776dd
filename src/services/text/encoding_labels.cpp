/*
 * Translates between the Encoding enum and the text names used for it, in both directions. Many
 * labels lead to one enumerator through a table that is searched, while an enumerator leads back
 * to one canonical name through an array indexed by its value. charset_detect.cpp puts the
 * detector's answer through the label lookup, and decode_text.cpp stores the canonical name of a
 * legacy guess in its result. The two tables agree: each canonical name, lower-cased, is also a
 * label of the same encoding, so a name can be looked up again. The tables are constant, so
 * concurrent calls need no lock.
 */
#include "services/text/encoding_labels.hpp"

#include <array>
#include <string>

namespace tovrin {
namespace {

// One row of the label table. Several rows may share an encoding, and the canonical name can be
// quite unlike the label: "latin1" gives Windows1252 and "gb2312" gives Gbk.
struct Label {
  // Must be lower case, since encoding_for_label lowers its input and then compares exactly; a row
  // with a capital letter could not match.
  std::string_view label;
  Encoding encoding;
};

using E = Encoding;

// Every label of the standard, lower case, grouped by encoding.
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", E::Utf8}, {"unicode11utf8", E::Utf8}, {"unicode20utf8", E::Utf8},
    {"utf-8", E::Utf8}, {"utf8", E::Utf8}, {"x-unicode20utf8", E::Utf8},

    {"866", E::Ibm866}, {"cp866", E::Ibm866}, {"csibm866", E::Ibm866}, {"ibm866", E::Ibm866},

    {"csisolatin2", E::Iso8859_2}, {"iso-8859-2", E::Iso8859_2}, {"iso-ir-101", E::Iso8859_2},
    {"iso8859-2", E::Iso8859_2}, {"iso88592", E::Iso8859_2}, {"iso_8859-2", E::Iso8859_2},
    {"iso_8859-2:1987", E::Iso8859_2}, {"l2", E::Iso8859_2}, {"latin2", E::Iso8859_2},

    {"csisolatin3", E::Iso8859_3}, {"iso-8859-3", E::Iso8859_3}, {"iso-ir-109", E::Iso8859_3},
    {"iso8859-3", E::Iso8859_3}, {"iso88593", E::Iso8859_3}, {"iso_8859-3", E::Iso8859_3},
    {"iso_8859-3:1988", E::Iso8859_3}, {"l3", E::Iso8859_3}, {"latin3", E::Iso8859_3},

    {"csisolatin4", E::Iso8859_4}, {"iso-8859-4", E::Iso8859_4}, {"iso-ir-110", E::Iso8859_4},
    {"iso8859-4", E::Iso8859_4}, {"iso88594", E::Iso8859_4}, {"iso_8859-4", E::Iso8859_4},
    {"iso_8859-4:1988", E::Iso8859_4}, {"l4", E::Iso8859_4}, {"latin4", E::Iso8859_4},

    {"csisolatincyrillic", E::Iso8859_5}, {"cyrillic", E::Iso8859_5}, {"iso-8859-5", E::Iso8859_5},
    {"iso-ir-144", E::Iso8859_5}, {"iso8859-5", E::Iso8859_5}, {"iso88595", E::Iso8859_5},
    {"iso_8859-5", E::Iso8859_5}, {"iso_8859-5:1988", E::Iso8859_5},

    {"arabic", E::Iso8859_6}, {"asmo-708", E::Iso8859_6}, {"csiso88596e", E::Iso8859_6},
    {"csiso88596i", E::Iso8859_6}, {"csisolatinarabic", E::Iso8859_6}, {"ecma-114", E::Iso8859_6},
    {"iso-8859-6", E::Iso8859_6}, {"iso-8859-6-e", E::Iso8859_6}, {"iso-8859-6-i", E::Iso8859_6},
    {"iso-ir-127", E::Iso8859_6}, {"iso8859-6", E::Iso8859_6}, {"iso88596", E::Iso8859_6},
    {"iso_8859-6", E::Iso8859_6}, {"iso_8859-6:1987", E::Iso8859_6},

    {"csisolatingreek", E::Iso8859_7}, {"ecma-118", E::Iso8859_7}, {"elot_928", E::Iso8859_7},
    {"greek", E::Iso8859_7}, {"greek8", E::Iso8859_7}, {"iso-8859-7", E::Iso8859_7},
    {"iso-ir-126", E::Iso8859_7}, {"iso8859-7", E::Iso8859_7}, {"iso88597", E::Iso8859_7},
    {"iso_8859-7", E::Iso8859_7}, {"iso_8859-7:1987", E::Iso8859_7}, {"sun_eu_greek", E::Iso8859_7},

    {"csiso88598e", E::Iso8859_8}, {"csisolatinhebrew", E::Iso8859_8}, {"hebrew", E::Iso8859_8},
    {"iso-8859-8", E::Iso8859_8}, {"iso-8859-8-e", E::Iso8859_8}, {"iso-ir-138", E::Iso8859_8},
    {"iso8859-8", E::Iso8859_8}, {"iso88598", E::Iso8859_8}, {"iso_8859-8", E::Iso8859_8},
    {"iso_8859-8:1988", E::Iso8859_8}, {"visual", E::Iso8859_8},

    {"csiso88598i", E::Iso8859_8I}, {"iso-8859-8-i", E::Iso8859_8I}, {"logical", E::Iso8859_8I},

    {"csisolatin6", E::Iso8859_10}, {"iso-8859-10", E::Iso8859_10}, {"iso-ir-157", E::Iso8859_10},
    {"iso8859-10", E::Iso8859_10}, {"iso885910", E::Iso8859_10}, {"l6", E::Iso8859_10},
    {"latin6", E::Iso8859_10},

    {"iso-8859-13", E::Iso8859_13}, {"iso8859-13", E::Iso8859_13}, {"iso885913", E::Iso8859_13},

    {"iso-8859-14", E::Iso8859_14}, {"iso8859-14", E::Iso8859_14}, {"iso885914", E::Iso8859_14},

    {"csisolatin9", E::Iso8859_15}, {"iso-8859-15", E::Iso8859_15}, {"iso8859-15", E::Iso8859_15},
    {"iso885915", E::Iso8859_15}, {"iso_8859-15", E::Iso8859_15}, {"l9", E::Iso8859_15},

    {"iso-8859-16", E::Iso8859_16},

    {"cskoi8r", E::Koi8R}, {"koi", E::Koi8R}, {"koi8", E::Koi8R}, {"koi8-r", E::Koi8R}, {"koi8_r", E::Koi8R},

    {"koi8-ru", E::Koi8U}, {"koi8-u", E::Koi8U},

    {"csmacintosh", E::Macintosh}, {"mac", E::Macintosh}, {"macintosh", E::Macintosh},
    {"x-mac-roman", E::Macintosh},

    {"dos-874", E::Windows874}, {"iso-8859-11", E::Windows874}, {"iso8859-11", E::Windows874},
    {"iso885911", E::Windows874}, {"tis-620", E::Windows874}, {"windows-874", E::Windows874},

    {"cp1250", E::Windows1250}, {"windows-1250", E::Windows1250}, {"x-cp1250", E::Windows1250},

    {"cp1251", E::Windows1251}, {"windows-1251", E::Windows1251}, {"x-cp1251", E::Windows1251},

    {"ansi_x3.4-1968", E::Windows1252}, {"ascii", E::Windows1252}, {"cp1252", E::Windows1252},
    {"cp819", E::Windows1252}, {"csisolatin1", E::Windows1252}, {"ibm819", E::Windows1252},
    {"iso-8859-1", E::Windows1252}, {"iso-ir-100", E::Windows1252}, {"iso8859-1", E::Windows1252},
    {"iso88591", E::Windows1252}, {"iso_8859-1", E::Windows1252}, {"iso_8859-1:1987", E::Windows1252},
    {"l1", E::Windows1252}, {"latin1", E::Windows1252}, {"us-ascii", E::Windows1252},
    {"windows-1252", E::Windows1252}, {"x-cp1252", E::Windows1252},

    {"cp1253", E::Windows1253}, {"windows-1253", E::Windows1253}, {"x-cp1253", E::Windows1253},

    {"cp1254", E::Windows1254}, {"csisolatin5", E::Windows1254}, {"iso-8859-9", E::Windows1254},
    {"iso-ir-148", E::Windows1254}, {"iso8859-9", E::Windows1254}, {"iso88599", E::Windows1254},
    {"iso_8859-9", E::Windows1254}, {"iso_8859-9:1989", E::Windows1254}, {"l5", E::Windows1254},
    {"latin5", E::Windows1254}, {"windows-1254", E::Windows1254}, {"x-cp1254", E::Windows1254},

    {"cp1255", E::Windows1255}, {"windows-1255", E::Windows1255}, {"x-cp1255", E::Windows1255},

    {"cp1256", E::Windows1256}, {"windows-1256", E::Windows1256}, {"x-cp1256", E::Windows1256},

    {"cp1257", E::Windows1257}, {"windows-1257", E::Windows1257}, {"x-cp1257", E::Windows1257},

    {"cp1258", E::Windows1258}, {"windows-1258", E::Windows1258}, {"x-cp1258", E::Windows1258},

    {"x-mac-cyrillic", E::XMacCyrillic}, {"x-mac-ukrainian", E::XMacCyrillic},

    {"chinese", E::Gbk}, {"csgb2312", E::Gbk}, {"csiso58gb231280", E::Gbk}, {"gb2312", E::Gbk},
    {"gb_2312", E::Gbk}, {"gb_2312-80", E::Gbk}, {"gbk", E::Gbk}, {"iso-ir-58", E::Gbk}, {"x-gbk", E::Gbk},

    {"gb18030", E::Gb18030},

    {"big5", E::Big5}, {"big5-hkscs", E::Big5}, {"cn-big5", E::Big5}, {"csbig5", E::Big5}, {"x-x-big5", E::Big5},

    {"cseucpkdfmtjapanese", E::EucJp}, {"euc-jp", E::EucJp}, {"x-euc-jp", E::EucJp},

    {"csiso2022jp", E::Iso2022Jp}, {"iso-2022-jp", E::Iso2022Jp},

    {"csshiftjis", E::ShiftJis}, {"ms932", E::ShiftJis}, {"ms_kanji", E::ShiftJis}, {"shift-jis", E::ShiftJis},
    {"shift_jis", E::ShiftJis}, {"sjis", E::ShiftJis}, {"windows-31j", E::ShiftJis}, {"x-sjis", E::ShiftJis},

    {"cseuckr", E::EucKr}, {"csksc56011987", E::EucKr}, {"euc-kr", E::EucKr}, {"iso-ir-149", E::EucKr},
    {"korean", E::EucKr}, {"ks_c_5601-1987", E::EucKr}, {"ks_c_5601-1989", E::EucKr}, {"ksc5601", E::EucKr},
    {"ksc_5601", E::EucKr}, {"windows-949", E::EucKr},

    {"csiso2022kr", E::Replacement}, {"hz-gb-2312", E::Replacement}, {"iso-2022-cn", E::Replacement},
    {"iso-2022-cn-ext", E::Replacement}, {"iso-2022-kr", E::Replacement}, {"replacement", E::Replacement},

    {"unicodefffe", E::Utf16Be}, {"utf-16be", E::Utf16Be},

    {"csunicode", E::Utf16Le}, {"iso-10646-ucs-2", E::Utf16Le}, {"ucs-2", E::Utf16Le}, {"unicode", E::Utf16Le},
    {"unicodefeff", E::Utf16Le}, {"utf-16", E::Utf16Le}, {"utf-16le", E::Utf16Le},

    {"x-user-defined", E::XUserDefined},
};

// Indexed by the numeric value of Encoding, so the order must follow the enumerators one for one.
// Counting from 0, Windows1252 is 21, the fourth entry of the fourth row. Swapping two entries
// still compiles and gives both encodings the wrong name.
constexpr std::string_view kNames[] = {
    "UTF-8",        "IBM866",       "ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-5",
    "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",   "ISO-8859-8-I", "ISO-8859-10",  "ISO-8859-13",
    "ISO-8859-14",  "ISO-8859-15",  "ISO-8859-16",  "KOI8-R",       "KOI8-U",       "macintosh",
    "windows-874",  "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",
    "windows-1255", "windows-1256", "windows-1257", "windows-1258", "x-mac-cyrillic", "GBK",
    "gb18030",      "Big5",         "EUC-JP",       "ISO-2022-JP",  "Shift_JIS",    "EUC-KR",
    "replacement",  "UTF-16BE",     "UTF-16LE",     "x-user-defined",
};
// Ties the number of names to the last enumerator: 39 + 1 = 40. An enumerator added before
// XUserDefined without a name stops the build. The check covers the count, not the order, and
// relies on XUserDefined staying last.
static_assert(std::size(kNames) == static_cast<std::size_t>(Encoding::XUserDefined) + 1);

// The standard's ASCII white space: TAB, LF, FF, CR and SPACE.
constexpr bool is_ascii_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

// Makes no range check, so e must be a declared enumerator; a value of 40 or more cast to Encoding
// would index past kNames. The view points at a string literal, so callers may keep it without
// copying.
std::string_view encoding_name(Encoding e) { return kNames[static_cast<std::size_t>(e)]; }

// Trims the view, copies it into a lower-case key and looks for an exact match. " LATIN1\n"
// becomes "LATIN1", then "latin1", and gives Windows1252, whose canonical name is "windows-1252".
// Only the ends are trimmed, so "utf 8" finds nothing. Neither does "utf-8-bom", which decode_text
// reports for marked UTF-8, so a caller holding that label has to deal with it before this lookup.
std::optional<Encoding> encoding_for_label(std::string_view label) {
  while (!label.empty() && is_ascii_space(label.front())) label.remove_prefix(1);
  while (!label.empty() && is_ascii_space(label.back())) label.remove_suffix(1);
  // The copy is needed because characters cannot be changed through a view. The trimming above
  // only moved the view's ends and left the caller's text alone.
  std::string key(label);
  // Lowered by hand from A to Z, so the result does not depend on the C locale as std::tolower
  // would. Bytes from 0x80 up stay as they are and match nothing, the labels being ASCII.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The first match wins, so row order has no effect as long as no label is listed twice; nothing
  // checks that at compile time.
  for (const Label& l : kLabels)
    if (l.label == key) return l.encoding;
  // An unknown name is an ordinary outcome, not an error: standard_encoding passes it on, and
  // detect_legacy_encoding then settles on Windows1252.
  return std::nullopt;
}

}  // namespace tovrin
