#pragma once
// Which files are text: the binary and text extension tables (shared with the search) and the
// whole file names that are text without an extension; and which files open as a preview.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tovrin {

// Text files above this size are not opened as text (nor read by the search).
constexpr std::uint64_t kTextSizeLimit = 8'388'608;

// The tables in their fixed order, lower case, without the dot.
std::span<const std::string_view> binary_extensions();
std::span<const std::string_view> text_extensions();
std::span<const std::string_view> special_text_names();

// Lookups of a lower-cased extension or file name. Consult the binary table first: sqlite is in both.
bool is_binary_extension(std::string_view lower_ext);
bool is_text_extension(std::string_view lower_ext);
bool is_special_text_name(std::string_view lower_name);

// The lower-cased file name of a path; none for a root or "..".
std::optional<std::string> lower_file_name(std::string_view path);
// The lower-cased extension of a file name: after its last "."; none without a ".", for a name
// whose only "." is its first character, and for ".."; empty for a name ending in ".".
std::optional<std::string> lower_extension(std::string_view lower_name);

// A row of a table of extensions: an extension (lower case) and the kind its files have there.
struct ExtensionKind {
  std::string_view ext;
  std::string_view kind;
};
// Every extension that opens as a preview, with the preview kind its files open in: "pdf",
// "docx", "xlsx" (xlsx, xlsm) or "image" (png, jpg, jpeg, gif, bmp, webp, ico).
std::span<const ExtensionKind> preview_extensions();

// The preview a file opens in, by its name's extension (ASCII case ignored) in
// preview_extensions(); none for anything else. Only the name is looked at.
std::optional<std::string> preview_kind(std::string_view path);

}  // namespace tovrin
