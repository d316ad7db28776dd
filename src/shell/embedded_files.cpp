/*
 * Finds a page file by key and unpacks its brotli stream.
 */
#include "shell/embedded_files.hpp"

#include <brotli/decode.h>

#include <algorithm>

extern "C" const unsigned char tovrin_frontend_blob[];

namespace tovrin::shell {

const EmbeddedFile* find_embedded(std::string_view key) {
  auto it = std::lower_bound(kEmbeddedFiles.begin(), kEmbeddedFiles.end(), key,
                             [](const EmbeddedFile& f, std::string_view k) { return f.key < k; });
  // A missing key can land on the next larger one.
  return it != kEmbeddedFiles.end() && it->key == key ? &*it : nullptr;
}

GBytes* inflate_embedded(const EmbeddedFile& file) {
  // g_malloc(0) returns null, so an empty file gets one byte.
  auto* out = static_cast<std::uint8_t*>(g_malloc(file.raw_size ? file.raw_size : 1));
  std::size_t out_size = file.raw_size;
  // out_size goes in as capacity and comes back as bytes written.
  BrotliDecoderResult r = BrotliDecoderDecompress(file.size, tovrin_frontend_blob + file.offset, &out_size, out);
  if (r != BROTLI_DECODER_RESULT_SUCCESS || out_size != file.raw_size) {
    g_free(out);
    return nullptr;
  }
  // The GBytes takes over the buffer.
  return g_bytes_new_take(out, out_size);
}

}  // namespace tovrin::shell
