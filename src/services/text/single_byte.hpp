#pragma once
// Tables of the single-byte encodings: bytes 0x00 to 0x7F are ASCII in all of them, bytes 0x80
// to 0xFF map one to one onto code points of the Basic Multilingual Plane or onto nothing.
#include <array>
#include <utility>
#include <vector>

#include "services/text/encoding_labels.hpp"

namespace tovrin {

struct SingleByteTable {
  std::array<char16_t, 128> to_unicode{};                 // byte - 0x80 -> code point; 0: unmapped
  std::vector<std::pair<char16_t, unsigned char>> from_unicode;  // sorted by code point
};

// The table of a single-byte encoding (x-user-defined included); null for other encodings.
const SingleByteTable* single_byte_table(Encoding e);

}  // namespace tovrin
