/*
 * Finds a literal by testing its two rarest bytes first and comparing the whole needle only where
 * both fit. The constructor picks these two positions from a fixed frequency table. A search then
 * runs 32 candidate starts at a time where the processor has AVX2, and a plain loop covers the
 * tail, or everything without AVX2. Newline counting follows the same split but shares no state
 * with the finder.
 */
#include "services/search/literal_finder.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <immintrin.h>

namespace tovrin {
namespace {

// Rough frequency rank of a byte in text and source code; lower is rarer.
constexpr std::array<unsigned char, 256> kRank = [] {
  std::array<unsigned char, 256> r{};
  // Later assignments override earlier ones, so the broad classes come first and the frequent
  // letters, punctuation and the space after them.
  for (int c = 0; c < 256; ++c) r[c] = c >= 0x80 ? 40 : 60;
  for (int c = '0'; c <= '9'; ++c) r[c] = 130;
  for (int c = 'A'; c <= 'Z'; ++c) r[c] = 110;
  for (int c = 'a'; c <= 'z'; ++c) r[c] = 160;
  for (char c : std::string_view("etaoinsrhl")) r[static_cast<unsigned char>(c)] = 220;
  for (char c : std::string_view("cdumpfgy")) r[static_cast<unsigned char>(c)] = 190;
  for (char c : std::string_view("\n\t(),.;:=\"'_-/*<>{}")) r[static_cast<unsigned char>(c)] = 150;
  r[' '] = 255;
  return r;
}();

unsigned char lower_ascii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
bool is_alpha(unsigned char c) { return lower_ascii(c) >= 'a' && lower_ascii(c) <= 'z'; }

}  // namespace

bool caseless_literal_ok(std::string_view needle) {
  return std::all_of(needle.begin(), needle.end(), [](char ch) {
    auto c = lower_ascii(static_cast<unsigned char>(ch));
    return c < 0x80 && c != 'k' && c != 's';
  });
}

LiteralFinder::LiteralFinder(std::string_view needle, bool ascii_caseless) : needle_(needle), caseless_(ascii_caseless) {
  if (caseless_)
    for (char& c : needle_) c = static_cast<char>(lower_ascii(static_cast<unsigned char>(c)));
  auto rank = [&](std::size_t i) { return kRank[static_cast<unsigned char>(needle_[i])]; };
  // Ties keep the earliest position. In "the_x" the ranks are 220, 220, 220, 150 and 160, so
  // rare1_ becomes 3 and rare2_ 4.
  for (std::size_t i = 1; i < needle_.size(); ++i)
    if (rank(i) < rank(rare1_)) rare1_ = i;
  // Starts rare2_ at a position other than rare1_; only a needle of one byte uses the same
  // position twice.
  rare2_ = rare1_ == 0 && needle_.size() > 1 ? 1 : 0;
  for (std::size_t i = 0; i < needle_.size(); ++i)
    if (i != rare1_ && rank(i) < rank(rare2_)) rare2_ = i;
}

// The caller guarantees needle_.size() readable bytes at p. In caseless mode only the haystack is
// folded here, as the constructor has already folded the needle.
bool LiteralFinder::same_at(const char* p) const {
  if (!caseless_) return std::memcmp(p, needle_.data(), needle_.size()) == 0;
  for (std::size_t i = 0; i < needle_.size(); ++i)
    if (lower_ascii(static_cast<unsigned char>(p[i])) != static_cast<unsigned char>(needle_[i])) return false;
  return true;
}

// Returns a bit mask of candidate starts relative to resume, or 0 with resume at the first
// position not yet tested. It needs r1 and r2 below m.
__attribute__((target("avx2"))) static std::size_t find_avx2(const char* h, std::size_t n, std::size_t from,
                                                             std::size_t m, std::size_t r1, std::size_t r2,
                                                             unsigned char b1, unsigned char b2, bool fold1,
                                                             bool fold2, std::size_t& resume) {
  const __m256i v1 = _mm256_set1_epi8(static_cast<char>(b1));
  const __m256i v2 = _mm256_set1_epi8(static_cast<char>(b2));
  const __m256i f1 = _mm256_set1_epi8(fold1 ? 0x20 : 0);
  const __m256i f2 = _mm256_set1_epi8(fold2 ? 0x20 : 0);
  std::size_t p = from;
  // The bound keeps both loads inside the buffer and leaves room for the whole needle at each of
  // the 32 starts, so same_at needs no check of its own.
  for (; p + m + 32 <= n; p += 32) {
    __m256i c1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + p + r1)), f1);
    __m256i c2 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + p + r2)), f2);
    auto mask = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(c1, v1), _mm256_cmpeq_epi8(c2, v2))));
    if (mask) {
      resume = p;
      return static_cast<std::size_t>(mask);
    }
  }
  resume = p;
  return 0;
}

std::size_t LiteralFinder::find(std::string_view haystack, std::size_t from) const {
  const std::size_t n = haystack.size();
  const std::size_t m = needle_.size();
  const char* h = haystack.data();
  if (m == 0) return from <= n ? from : std::string_view::npos;
  // Testing from > n first keeps the unsigned subtraction from wrapping.
  if (from > n || n - from < m) return std::string_view::npos;
  const auto b1 = static_cast<unsigned char>(needle_[rare1_]);
  const auto b2 = static_cast<unsigned char>(needle_[rare2_]);
  // Setting bit 0x20 folds letters only. Applied to "_" (0x5F) it would give 0x7F, and the
  // underscore would never be found.
  const bool fold1 = caseless_ && is_alpha(b1), fold2 = caseless_ && is_alpha(b2);
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  std::size_t p = from;
  if (has_avx2) {
    for (;;) {
      std::size_t at;
      std::size_t mask = find_avx2(h, n, p, m, rare1_, rare2_, b1, b2, fold1, fold2, at);
      if (!mask) {
        p = at;
        break;
      }
      while (mask) {
        // Bit k stands for start at + k, so taking the lowest set bit first returns the earliest
        // occurrence.
        std::size_t c = at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        if (same_at(h + c)) return c;
        mask &= mask - 1;
      }
      p = at + 32;
    }
  }
  auto byte_is = [&](std::size_t i, unsigned char b, bool fold) {
    auto c = static_cast<unsigned char>(h[i]);
    return (fold ? (c | 0x20) : c) == b;
  };
  // Handles the positions the vector loop left over, where fewer than m + 32 bytes remain.
  for (; p + m <= n; ++p)
    if (byte_is(p + rare1_, b1, fold1) && byte_is(p + rare2_, b2, fold2) && same_at(h + p)) return p;
  return std::string_view::npos;
}

__attribute__((target("avx2"))) static std::size_t count_newlines_avx2(const char* p, std::size_t n) {
  const __m256i nl = _mm256_set1_epi8('\n');
  std::size_t count = 0, i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    count += static_cast<std::size_t>(
        __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, nl)))));
  }
  // The fewer than 32 bytes left after the last full block are counted one by one.
  return count + static_cast<std::size_t>(std::count(p + i, p + n, '\n'));
}

// AVX2 code is compiled only into functions with the target attribute, so the processor has to be
// asked before calling them; the answer is kept after the first call.
std::size_t count_newlines(const char* p, std::size_t n) {
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2) return count_newlines_avx2(p, n);
  return static_cast<std::size_t>(std::count(p, p + n, '\n'));
}

}  // namespace tovrin
