#pragma once
// The workspace tree: one nested listing of a folder, bounded by a depth limit and by one
// budget of entries shared over the whole walk, and its compact JSON form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/paths/allowed_path.hpp"
#include "lib/json/json.hpp"

namespace tovrin {

// One entry: a folder (children, no size or time in a listing) or anything else, links
// included (size and time, no children).
struct TreeNode {
  std::string name;
  std::string path;
  bool is_dir = false;
  std::optional<std::vector<TreeNode>> children;
  std::optional<std::uint64_t> size;
  std::optional<std::int64_t> mtime_ms;
};

inline constexpr std::size_t kTreeEntryBudget = 20000;

// The depth limit for a requested depth: 12 when missing, 0 counts as 1, at most 16.
int tree_depth_limit(std::optional<std::uint64_t> max_depth);

// Folders first, then by the name lower-cased with full case mapping, compared as UTF-8
// bytes; entries with equal keys keep their order.
void sort_tree_nodes(std::vector<TreeNode>& nodes);

// The node as compact JSON text: the six keys name, path, kind, children, size, mtimeMs in
// that order, absent values null; names (kept as bytes) written in their bridge form.
std::string tree_node_text(const TreeNode& node);
// The same text as a command's answer (see raw_json).
Json tree_node_reply(const TreeNode& node);

// The root's node name: its last component, or the whole root when it has none ("/").
std::string tree_root_name(std::string_view root);

// Lists the folder `dir`, named `path` in answers, at `depth` below the root. Folders named
// node_modules, target, dist, __pycache__ or .git and files whose names begin with "~$" are
// left out and cost nothing; every kept entry costs one unit of `budget`, and once it is
// spent nothing more is listed. A link is listed as a file and never followed. Folders that
// cannot be read are listed empty.
TreeNode build_tree(const AllowedPath& dir, std::string name, std::string path, int depth, int limit,
                    std::size_t& budget);

}  // namespace tovrin
