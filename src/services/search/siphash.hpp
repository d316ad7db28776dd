#pragma once
// SipHash with c compression and d finalisation rounds over a 128-bit key (k0, k1).
#include <cstdint>
#include <string_view>

namespace tovrin {

std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

// SipHash-1-3 with both keys 0: the cache's key and head hashes.
inline std::uint64_t siphash13(std::string_view bytes) { return siphash(1, 3, 0, 0, bytes); }

}  // namespace tovrin
