/*
 * Decides whether a path may be used by comparing its resolved form with a shared list of allowed
 * roots. Roots are resolved before they enter the list and a path is resolved at each check, so
 * the comparison works on final names. A path that does not exist yet is judged by its resolved
 * parent plus its last name.
 */
#include "lib/path_auth.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fmt/format.h>
#include <memory>
#include <sys/stat.h>

namespace tovrin {
namespace {

// The names are views into the split path, which must outlive them.
struct Components {
  bool rooted = false;
  std::vector<std::string_view> names;
};

// "/" separates; empty and "." components are dropped, except a leading "." of a relative path.
Components split(std::string_view path) {
  // "/a//b/." gives a rooted path with a and b; "./a" keeps both components.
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

std::optional<std::string> canonicalize(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // realpath allocates the result with malloc, hence the free deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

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

bool path_is_under(std::string_view inner, std::string_view outer) {
  // Whole components are compared, so /ab is not under /a; ".." is not resolved here, so pass
  // canonical paths.
  Components a = split(outer);
  Components b = split(inner);
  if (a.rooted != b.rooted || a.names.size() > b.names.size()) return false;
  return std::equal(a.names.begin(), a.names.end(), b.names.begin());
}

void allow_root(AppState& state, const std::string& path) {
  std::optional<std::string> canonical = canonicalize(path);
  if (!canonical) return;
  state.allowed_roots.write([&](std::vector<std::string>& roots) {
    for (const auto& r : roots)
      if (path_is_under(*canonical, r)) return;
    // Keeps the list free of nested roots: adding /a to /a/b and /a/c leaves only /a.
    std::erase_if(roots, [&](const std::string& r) { return path_is_under(r, *canonical); });
    roots.push_back(*canonical);
  });
}

void allow_parent_of(AppState& state, const std::string& path) {
  // A bare relative name has the parent "", which canonicalize refuses, so no root is added.
  if (std::optional<std::string> parent = parent_of(path)) allow_root(state, *parent);
}

std::expected<void, AppError> ensure_allowed(const AppState& state, const std::string& path) {
  auto deny = [&] {
    return std::unexpected(AppError::permission_denied(
        fmt::format("路径未授权（请先打开所在目录或工作区）: {}", path)));
  };
  std::optional<std::string> candidate = canonicalize(path);
  if (!candidate) {
    // A dangling link is no new file: its target could lie anywhere.
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return deny();
    std::optional<std::string> name = last_name(path);
    std::optional<std::string> parent = parent_of(path);
    if (!name || !parent) return deny();
    std::optional<std::string> canonical_parent = canonicalize(*parent);
    // Only the last component may be missing: /a/new/x is denied while /a/new does not exist.
    if (!canonical_parent) return deny();
    // The parent "/" already ends in a slash, so x in it must become /x, not //x.
    candidate = *canonical_parent == "/" ? "/" + *name : *canonical_parent + "/" + *name;
  }
  std::optional<bool> allowed = state.allowed_roots.read([&](const std::vector<std::string>& roots) {
    return std::any_of(roots.begin(), roots.end(),
                       [&](const std::string& r) { return path_is_under(*candidate, r); });
  });
  // No answer from the read counts as a denial.
  if (allowed.value_or(false)) return {};
  return deny();
}

}  // namespace tovrin
