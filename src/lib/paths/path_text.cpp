/*
 * Splits paths into components and answers parent, last name and containment from them, so doubled
 * or trailing slashes make no difference. `join_path` alone works on the raw text and normalises
 * nothing.
 */
#include "lib/paths/path_text.hpp"

#include <algorithm>
#include <vector>

namespace tovrin {
namespace {

struct Components {
  bool rooted = false;
  std::vector<std::string_view> names;
};

// "/a//./b/" gives rooted with {a, b}; "./a" keeps its dot as {., a}. The names are views into
// `path`, so the result must not outlive that text.
Components split(std::string_view path) {
  Components c;
  c.rooted = !path.empty() && path.front() == '/';
  size_t i = 0;
  bool first = true;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (!part.empty() && (part != "." || (first && !c.rooted))) c.names.push_back(part);
    if (!part.empty()) first = false;
    i = j + 1;
  }
  return c;
}

std::string join(const Components& c, size_t count) {
  std::string out = c.rooted ? "/" : "";
  for (size_t k = 0; k < count; ++k) {
    if (k > 0) out += '/';
    out += c.names[k];
  }
  return out;
}

}  // namespace

std::optional<std::string> parent_of(std::string_view path) {
  Components c = split(path);
  if (c.names.empty()) return std::nullopt;
  return join(c, c.names.size() - 1);
}

std::optional<std::string> last_name(std::string_view path) {
  Components c = split(path);
  if (c.names.empty() || c.names.back() == ".." || c.names.back() == ".") return std::nullopt;
  return std::string(c.names.back());
}

// Whole components are compared, so "/ab" is not under "/a". As ".." is not resolved, "/a/../b"
// counts as under "/a"; a caller that means the place on disk has to pass canonical paths.
bool path_is_under(std::string_view inner, std::string_view outer) {
  Components a = split(outer);
  Components b = split(inner);
  if (a.rooted != b.rooted || a.names.size() > b.names.size()) return false;
  return std::equal(a.names.begin(), a.names.end(), b.names.begin());
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace tovrin
