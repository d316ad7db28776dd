#pragma once
// The order people expect of numbered file names (page2 before page10), and the kind by which
// files of one folder count as siblings of each other.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "services/files/file_kinds.hpp"

namespace tovrin {

// Compares the last components of two paths: runs of ASCII digits by their numeric value
// (leading zeros ignored), everything else character by character with ASCII letters
// compared without case. Negative, zero or positive, as a before, equal to or after b.
int natural_compare(std::string_view a, std::string_view b);

// Whether a sorts before b: natural order, and names that compare equal (1.md, 01.md) by
// their bytes, so the order never depends on the order the folder was read in.
bool natural_cmp(std::string_view a, std::string_view b);

// The extensions that are no preview, with the sibling kind of their files: "md" (md, mdx,
// markdown), "qd", "html" (htm, html) and "svg".
std::span<const ExtensionKind> sibling_groups();

// The sibling kind of a path: its preview kind; else by the lower-cased extension its kind in
// sibling_groups() or "ext:" + the extension; none without an extension or with an empty one.
std::optional<std::string> sibling_kind(std::string_view path);

}  // namespace tovrin
