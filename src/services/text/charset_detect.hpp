#pragma once
// Guesses the legacy encoding of bytes that are not UTF-8.
#include <string_view>

#include "services/text/encoding_labels.hpp"

namespace tovrin {

// The detector's guess, never UTF-8 and never "replacement"; windows-1252 when it names nothing
// the standard knows.
Encoding detect_legacy_encoding(std::string_view bytes);

}  // namespace tovrin
