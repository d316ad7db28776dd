#pragma once
// Drawn diagrams kept on disk, so that a start that shows a diagram drawn before need not load the
// page's diagram package: one file per drawing, named by a hash of what it was drawn from (the
// package's version, its drawing settings and the diagram's source, which the page sends as one
// text, the "material"). The file holds the material whole, so a hash shared by two materials
// is a miss, not another diagram; a file that does not check out (cut short, altered) is a miss.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "lib/error/app_error.hpp"

namespace tovrin {

// The folder's bound: the least recently used drawings go first.
inline constexpr std::uint64_t kDiagramCacheLimit = 16 * 1024 * 1024;
// A drawing larger than this is not kept (the page draws it again).
inline constexpr std::size_t kDiagramEntryLimit = 1024 * 1024;

// The drawing kept for `material` in `dir`, if any; a hit counts as a use for the bound.
std::optional<std::string> read_kept_diagram(const std::string& dir, std::string_view material);

// Keeps `svg` as the drawing of `material` in `dir` (created when missing), then bounds the
// folder to `limit` bytes. A drawing over kDiagramEntryLimit is not kept (no error).
std::expected<void, AppError> keep_diagram(const std::string& dir, std::string_view material, std::string_view svg,
                                           std::uint64_t limit = kDiagramCacheLimit);

// The file name of `material`'s drawing: 16 lower-case hex digits and ".svg" (for the tests).
std::string diagram_cache_name(std::string_view material);

}  // namespace tovrin
