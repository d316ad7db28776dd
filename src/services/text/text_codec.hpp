#pragma once
// Decoding and encoding as the WHATWG Encoding Standard describes them. Text is UTF-8.
// UTF-8, UTF-16, the single-byte tables, "replacement" and "x-user-defined" are done here;
// the CJK encodings go through ICU converters chosen to match the standard.
#include <optional>
#include <string>
#include <string_view>

#include "services/text/encoding_labels.hpp"

namespace tovrin {

struct DecodeResult {
  std::string text;
  bool had_errors = false;  // at least one malformed sequence became U+FFFD
};

// Lossy decoding of the bytes in the given encoding; a byte-order mark is ordinary data.
DecodeResult decode_without_bom(Encoding e, std::string_view bytes);

// The standard's "decode": a leading UTF-8, UTF-16LE or UTF-16BE byte-order mark wins over the
// given encoding and is removed.
DecodeResult decode_with_bom_sniffing(Encoding e, std::string_view bytes);

// The bytes of the text in the encoding, or none when a character cannot be represented.
// UTF-8 and "replacement" give UTF-8; UTF-16 gives code units without a byte-order mark.
std::optional<std::string> encode(Encoding e, std::string_view text);

}  // namespace tovrin
