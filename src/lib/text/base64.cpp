#include "lib/text/base64.hpp"

#include <fmt/format.h>
#include <glib.h>

#include <array>

namespace tovrin {
namespace {

constexpr int kInvalid = -1;

constexpr std::array<int, 256> make_table() {
  std::array<int, 256> t{};
  for (auto& v : t) v = kInvalid;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  return t;
}

constexpr std::array<int, 256> kTable = make_table();

std::string invalid_symbol(std::string_view text, std::size_t at) {
  return fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned char>(text[at]), at);
}

}  // namespace

std::expected<std::string, std::string> base64_decode_strict(std::string_view text) {
  // The first character that is neither in the alphabet nor padding is the fault, wherever it is.
  std::size_t pad_at = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '=') {
      if (pad_at == text.size()) pad_at = i;
      continue;
    }
    if (kTable[static_cast<unsigned char>(c)] == kInvalid) return std::unexpected(invalid_symbol(text, i));
    if (pad_at != text.size()) return std::unexpected(invalid_symbol(text, pad_at));  // data after padding
  }
  std::size_t data_len = pad_at;
  std::size_t pad_len = text.size() - pad_at;
  if (data_len % 4 == 1) return std::unexpected(std::string("Invalid input length."));
  // Canonical padding: exactly what fills the last group to four characters.
  std::size_t want_pad = (4 - data_len % 4) % 4;
  if (pad_len != want_pad) return std::unexpected(std::string("Invalid padding"));

  // The unused low bits of the last symbol must be zero, otherwise two texts decode alike.
  if (std::size_t rest_bits = data_len % 4 * 6 % 8; rest_bits > 0) {
    int last = kTable[static_cast<unsigned char>(text[data_len - 1])];
    if ((last & ((1 << rest_bits) - 1)) != 0)
      return std::unexpected(fmt::format("Invalid last symbol {}, offset {}.",
                                         static_cast<unsigned char>(text[data_len - 1]), data_len - 1));
  }
  // Checked canonical: GLib decodes it.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  gint state = 0;
  guint save = 0;
  gsize n = g_base64_decode_step(text.data(), text.size(), reinterpret_cast<guchar*>(out.data()), &state, &save);
  out.resize(n);
  return out;
}

}  // namespace tovrin
