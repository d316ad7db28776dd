#pragma once
// The page build compiled into the executable: one brotli stream per file in one blob.
#include <glib.h>

#include <cstddef>
#include <span>
#include <string_view>

namespace tovrin::shell {

struct EmbeddedFile {
  std::string_view key;   // "/index.html", "/assets/index-1a2b.js"
  std::string_view mime;
  std::size_t offset;     // of the brotli stream in the blob
  std::size_t size;       // of the brotli stream
  std::size_t raw_size;   // of the file
};

// Sorted by key (generated at build time).
extern const std::span<const EmbeddedFile> kEmbeddedFiles;
// 'sha256-...' of every script file.
extern const std::span<const std::string_view> kScriptHashes;

const EmbeddedFile* find_embedded(std::string_view key);
// The file's bytes; null when its stream is damaged.
GBytes* inflate_embedded(const EmbeddedFile& file);

}  // namespace tovrin::shell
