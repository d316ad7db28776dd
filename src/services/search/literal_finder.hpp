#pragma once
// Substring search over whole buffers: two rare bytes of the needle are compared 32 positions
// at a time, and only their common hits are checked in full.
#include <cstddef>
#include <string>
#include <string_view>

namespace tovrin {

class LiteralFinder {
 public:
  // `ascii_caseless`: ASCII letters match either case (see `caseless_literal_ok`).
  LiteralFinder(std::string_view needle, bool ascii_caseless);

  // The first occurrence that starts at or after `from`; npos when there is none.
  std::size_t find(std::string_view haystack, std::size_t from = 0) const;
  std::size_t size() const { return needle_.size(); }

 private:
  bool same_at(const char* p) const;

  std::string needle_;  // lower-cased when caseless
  bool caseless_;
  std::size_t rare1_ = 0, rare2_ = 0;  // positions of the two rarest bytes
};

// Whether ASCII case folding gives the same matches as Unicode case-insensitive matching:
// ASCII only, and none of "k" and "s", which also match the Kelvin sign and the long s.
bool caseless_literal_ok(std::string_view needle);

// The number of "\n" bytes in a stretch of memory.
std::size_t count_newlines(const char* p, std::size_t n);

}  // namespace tovrin
