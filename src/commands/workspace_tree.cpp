/*
 * Reads a folder into nested nodes and writes them as JSON text. The walk goes depth first,
 * bounded by a depth limit and by an entry budget that all levels share; each folder's children
 * are sorted once its listing has been handled. Names stay raw in the nodes and are converted when
 * written, whereas paths are built from converted names during the walk.
 */
#include "commands/workspace_tree.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <numeric>

#include "lib/json/json_text.hpp"
#include "lib/paths/path_text.hpp"
#include "lib/text/utf8.hpp"
#include "services/text/unicode_text.hpp"

namespace tovrin {
namespace {

constexpr int kDefaultDepth = 12;
constexpr int kMaxDepth = 16;
constexpr std::array<std::string_view, 5> kSkippedFolders = {"node_modules", "target", "dist", "__pycache__", ".git"};

bool skipped_folder(std::string_view name) {
  return std::find(kSkippedFolders.begin(), kSkippedFolders.end(), name) != kSkippedFolders.end();
}

}  // namespace

// No value gives 12, 0 gives 1 and 40 gives 16. Clamping happens in 64 bits before the cast, so a
// huge value cannot turn into a negative int.
int tree_depth_limit(std::optional<std::uint64_t> max_depth) {
  if (!max_depth) return kDefaultDepth;
  return static_cast<int>(std::clamp<std::uint64_t>(*max_depth, 1, kMaxDepth));
}

// Folders come first, then names without regard to case. Indices are sorted instead of nodes, so
// each key is computed once and stays matched to its node; equal keys such as "A" and "a" keep
// their listing order.
void sort_tree_nodes(std::vector<TreeNode>& nodes) {
  if (nodes.size() < 2) return;
  std::vector<std::string> keys;
  keys.reserve(nodes.size());
  for (const TreeNode& n : nodes) keys.push_back(to_lower_full(is_valid_utf8(n.name) ? n.name : to_valid_utf8(n.name)));
  std::vector<std::size_t> order(nodes.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (nodes[a].is_dir != nodes[b].is_dir) return nodes[a].is_dir;
    return keys[a] < keys[b];  // std::string compares as unsigned bytes
  });
  std::vector<TreeNode> sorted;
  sorted.reserve(nodes.size());
  for (std::size_t i : order) sorted.push_back(std::move(nodes[i]));
  nodes = std::move(sorted);
}

namespace {

template <class N>
void append_number(std::string& out, const std::optional<N>& n) {
  if (!n) {
    out += "null";
    return;
  }
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, *n).ptr;
  out.append(digits, end);
}

// The length of the node's text when no name needs escaping, to size the buffer once.
std::size_t text_size(const TreeNode& node) {
  // 110 is 70 characters of keys, quotes, punctuation and a null, plus two numbers of up to 20
  // characters. The 1 added per child is its comma.
  std::size_t n = node.name.size() + node.path.size() + 110;
  if (node.children)
    for (const TreeNode& c : *node.children) n += text_size(c) + 1;
  return n;
}

void append_node(std::string& out, const TreeNode& node) {
  out += R"({"name":)";
  append_json_string(out, to_bridge_name(node.name));
  out += R"(,"path":)";
  append_json_string(out, node.path);
  out += node.is_dir ? R"(,"kind":"dir","children":)" : R"(,"kind":"file","children":)";
  // An empty folder writes [] and a file writes null, so the two stay distinct.
  if (node.children) {
    out += '[';
    for (std::size_t i = 0; i < node.children->size(); ++i) {
      if (i > 0) out += ',';
      append_node(out, (*node.children)[i]);
    }
    out += ']';
  } else {
    out += "null";
  }
  out += R"(,"size":)";
  append_number(out, node.size);
  out += R"(,"mtimeMs":)";
  append_number(out, node.mtime_ms);
  out += '}';
}

}  // namespace

std::string tree_node_text(const TreeNode& node) {
  std::string out;
  out.reserve(text_size(node));
  append_node(out, node);
  return out;
}

Json tree_node_reply(const TreeNode& node) { return raw_json(tree_node_text(node)); }

std::string tree_root_name(std::string_view root) {
  std::optional<std::string> name = last_name(root);
  return name ? from_bridge_name(*name) : from_bridge_name(root);
}

TreeNode build_tree(const AllowedPath& dir, std::string name, std::string path, int depth, int limit,
                    std::size_t& budget) {
  TreeNode node{std::move(name), std::move(path), true, std::vector<TreeNode>{}, std::nullopt, std::nullopt};
  // With a limit of 1 the root's entries are listed, but its subfolders come back with empty
  // lists, just like a folder that cannot be read.
  if (depth >= limit) return node;
  auto entries = dir.list();
  if (!entries) return node;
  std::vector<TreeNode>& children = *node.children;
  for (DirEntry& entry : *entries) {
    // The budget is taken by reference, so a large folder met early can leave nothing for its
    // later siblings. The cut follows listing order, since sorting comes afterwards; skipped
    // entries cost nothing.
    if (budget == 0) break;
    if (entry.stat.is_dir()) {
      if (skipped_folder(entry.name)) continue;
      std::optional<AllowedPath> child = dir.child(entry.name);
      if (!child) continue;
      --budget;
      // Must be built before the call below, which moves the name away.
      std::string child_path = join_path(node.path, to_bridge_name(entry.name));
      children.push_back(build_tree(*child, std::move(entry.name), std::move(child_path), depth + 1, limit, budget));
    } else {
      if (entry.name.starts_with("~$")) continue;
      --budget;
      std::string child_path = join_path(node.path, to_bridge_name(entry.name));
      children.push_back(TreeNode{std::move(entry.name), std::move(child_path), false, std::nullopt, entry.stat.size,
                                  entry.stat.mtime_ms});
    }
  }
  sort_tree_nodes(children);
  return node;
}

}  // namespace tovrin
