/*
 * Stores one drawing per file and hands it back only when the whole file checks out against the
 * material asked for. Writing puts a one-line header in front of the material and the drawing;
 * reading parses that header, then compares lengths, material bytes and hash, and turns a mismatch
 * into a miss. The file name depends on the material alone, so a newer drawing of the same
 * material goes to the same file.
 */
#include "services/diagrams/diagram_cache.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

#include "lib/disk/atomic_write.hpp"
#include "lib/disk/prune_oldest.hpp"
#include "lib/disk/regular_file.hpp"
#include "services/search/siphash.hpp"

namespace tovrin {
namespace {

// A file: "tvd1 <material bytes> <svg bytes> <hash of both>\n", the material, the drawing.
constexpr std::string_view kTag = "tvd1";
// Bounds the search for the header's newline. With both sizes at 1048576 (seven digits) the header
// is 37 characters and a newline, so 64 leaves room.
constexpr std::size_t kHeaderLimit = 64;
constexpr std::size_t kMaterialLimit = 1024 * 1024;

// The 0xFF byte, which valid UTF-8 never contains, makes the boundary count: "ab" with "c" hashes
// other input than "a" with "bc". A change to the hash arguments turns the files already kept into
// misses.
std::uint64_t content_hash(std::string_view material, std::string_view svg) {
  std::string both;
  both.reserve(material.size() + svg.size() + 1);
  both.append(material).push_back('\xFF');
  both.append(svg);
  return siphash(1, 3, 0x7476'6431, 0, both);
}

std::string header(std::string_view material, std::string_view svg) {
  return fmt::format("{} {} {} {:016x}\n", kTag, material.size(), svg.size(), content_hash(material, svg));
}

// Takes one field off the front of `line`, up to the next space or the end. The whole field must
// be a number, so "12x" gives none, and on failure `line` stays as it was. Reading the last field
// leaves `line` empty, which parse_entry checks.
std::optional<std::uint64_t> read_number(std::string_view& line, int base = 10) {
  std::size_t sp = line.find(' ');
  std::string_view field = line.substr(0, sp);
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v, base);
  if (field.empty() || ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  line = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
  return v;
}

// The drawing held by `content` when it is a whole entry for `material`.
std::optional<std::string> parse_entry(std::string_view content, std::string_view material) {
  std::size_t nl = content.find('\n');
  if (nl == std::string_view::npos || nl > kHeaderLimit) return std::nullopt;
  std::string_view line = content.substr(0, nl);
  if (!line.starts_with(kTag) || line.substr(kTag.size(), 1) != " ") return std::nullopt;
  line.remove_prefix(kTag.size() + 1);
  auto material_size = read_number(line);
  auto svg_size = read_number(line);
  auto hash = read_number(line, 16);
  if (!material_size || !svg_size || !hash || !line.empty()) return std::nullopt;
  std::string_view body = content.substr(nl + 1);
  if (*material_size != material.size() || body.size() != *material_size + *svg_size) return std::nullopt;
  // If a huge drawing size made the sum above wrap round, the body would be shorter than the
  // material, and this comparison turns it down.
  if (body.substr(0, material.size()) != material) return std::nullopt;
  std::string_view svg = body.substr(material.size());
  if (content_hash(material, svg) != *hash || !simdjson::validate_utf8(svg.data(), svg.size())) return std::nullopt;
  return std::string(svg);
}

}  // namespace

std::string diagram_cache_name(std::string_view material) { return fmt::format("{:016x}.svg", siphash13(material)); }

std::optional<std::string> read_kept_diagram(const std::string& dir, std::string_view material) {
  if (material.size() > kMaterialLimit) return std::nullopt;
  const std::string file = dir + "/" + diagram_cache_name(material);
  // O_NONBLOCK keeps the open from waiting on a FIFO of this name, and O_NOFOLLOW makes it fail on
  // a symbolic link.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  auto content = read_regular(fd, kHeaderLimit + kMaterialLimit + kDiagramEntryLimit);
  auto svg = content ? parse_entry(*content, material) : std::nullopt;
  // A use keeps the drawing among the most recent for the folder's bound.
  if (svg) ::futimens(fd, nullptr);
  ::close(fd);
  return svg;
}

std::expected<void, AppError> keep_diagram(const std::string& dir, std::string_view material, std::string_view svg,
                                           std::uint64_t limit) {
  if (svg.size() > kDiagramEntryLimit || material.size() > kMaterialLimit) return {};
  std::string bytes = header(material, svg);
  bytes.append(material).append(svg);
  auto written = write_atomic(dir + "/" + diagram_cache_name(material), bytes, WriteOptions{.mode = 0600});
  // A failed write returns before the pruning, so it costs no older drawing its place.
  if (!written) return std::unexpected(written.error());
  prune_oldest_files(dir, limit);
  return {};
}

}  // namespace tovrin
