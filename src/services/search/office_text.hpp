#pragma once
// Plain text of Word, Excel and PowerPoint documents: the ZIP-based formats through their XML
// parts, the legacy compound files by scraping their UTF-16 runs. The search keeps it in its
// cache (`search_cache.hpp`).
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "lib/error/app_error.hpp"

namespace tovrin {

// The text, nothing (no result), or the UNSUPPORTED error of a limit. `lower_ext` selects the
// format.
std::expected<std::optional<std::string>, AppError> extract_office_bytes(int fd, std::string_view lower_ext,
                                                                        const std::string& path);

}  // namespace tovrin
