/*
 * Parses ignore rules line by line and matches paths against them. Parsing strips the markers of
 * each line into flags and keeps the remaining glob, in file order. Matching walks the rules
 * backwards and hands each glob to a recursive matcher, which advances through pattern and path
 * together and recurses only where a star can take different lengths. Code points are decoded for
 * "?" and bracket expressions, while literals are compared by bytes.
 */
#include "services/search/ignore_rules.hpp"

#include <cstdint>
#include <optional>

namespace tovrin {
namespace {

// One code point of UTF-8 text at s[i]; a byte that starts no valid sequence stands for itself.
std::uint32_t next_char(std::string_view s, std::size_t& i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  // A sequence cut off by the end of the text is treated as a single byte, so b(i + k) below never
  // reads past the end.
  if (n == 1 || i + n > s.size()) {
    ++i;
    return c;
  }
  std::uint32_t cp = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      ++i;
      return c;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  i += n;
  return cp;
}

// A bracket expression at glob[pi] (just after "["): whether ch matches, and where the
// expression ends. None when the "[" has no closing "]" (it is then a literal "[").
std::optional<bool> match_class(std::string_view glob, std::size_t& pi, std::uint32_t ch) {
  // Works on a copy of the position: pi moves only when the closing bracket is found, so the
  // caller can still take "[" literally.
  std::size_t i = pi;
  bool negate = false;
  if (i < glob.size() && (glob[i] == '!' || glob[i] == '^')) {
    negate = true;
    ++i;
  }
  bool matched = false;
  bool first = true;
  while (i < glob.size()) {
    // A "]" in first place is a member, not the end: "[]a]" matches "]" or "a".
    if (glob[i] == ']' && !first) {
      pi = i + 1;
      return matched != negate;
    }
    first = false;
    if (glob[i] == '\\' && i + 1 < glob.size()) ++i;
    std::uint32_t lo = next_char(glob, i);
    std::uint32_t hi = lo;
    // A "-" right before the closing bracket is no range but a member of its own, so "[a-]"
    // matches "a" or "-".
    if (i + 1 < glob.size() && glob[i] == '-' && glob[i + 1] != ']') {
      ++i;
      if (glob[i] == '\\' && i + 1 < glob.size()) ++i;
      hi = next_char(glob, i);
    }
    if (ch >= lo && ch <= hi) matched = true;
  }
  return std::nullopt;
}

// Matches g from pi against all of s from si; success needs both to be used up. Literals and
// single-character wildcards loop, stars recurse on the rest of the pattern.
bool match_from(std::string_view g, std::size_t pi, std::string_view s, std::size_t si) {
  while (pi < g.size()) {
    const bool at_component_start = pi == 0 || g[pi - 1] == '/';
    if (g.compare(pi, 2, "**") == 0 && at_component_start && (pi + 2 == g.size() || g[pi + 2] == '/')) {
      if (pi + 2 == g.size()) return true;  // trailing "**": everything
      // "**/": zero or more whole components.
      std::size_t rest = pi + 3;
      for (std::size_t k = si;; ++k) {
        if ((k == si || s[k - 1] == '/') && match_from(g, rest, s, k)) return true;
        if (k >= s.size()) return false;
      }
    }
    if (g.compare(pi, 3, "/**") == 0 && pi + 3 == g.size()) {
      // Trailing "/**": everything inside, not the folder itself.
      return si < s.size() && s[si] == '/' && si + 1 < s.size();
    }
    char c = g[pi];
    if (c == '*') {
      while (pi < g.size() && g[pi] == '*') ++pi;
      // Tries the shortest stretch first and stops at a slash, so "*.c" matches "x.c" but not
      // "d/x.c".
      for (std::size_t k = si;; ++k) {
        if (match_from(g, pi, s, k)) return true;
        if (k >= s.size() || s[k] == '/') return false;
      }
    }
    if (si >= s.size()) return false;
    if (c == '?') {
      if (s[si] == '/') return false;
      ++pi;
      next_char(s, si);
      continue;
    }
    if (c == '[') {
      std::size_t end = pi + 1;
      std::size_t probe = si;
      std::uint32_t ch = next_char(s, probe);
      if (auto hit = match_class(g, end, ch)) {
        // A slash is refused even if the expression accepts it, so "[!a]" cannot cross into
        // another component.
        if (!*hit || ch == '/') return false;
        pi = end;
        si = probe;
        continue;
      }
    }
    if (c == '\\' && pi + 1 < g.size()) c = g[++pi];
    if (s[si] != c) return false;
    ++pi;
    ++si;
  }
  return si == s.size();
}

// A line's trailing spaces go unless escaped by a backslash.
std::string_view trim_trailing_spaces(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') {
    // An odd number of backslashes escapes the space, an even number only escapes themselves: one
    // backslash before it keeps the space, two let it go.
    std::size_t slashes = 0;
    for (std::size_t k = end - 1; k > 0 && line[k - 1] == '\\'; --k) ++slashes;
    if (slashes % 2 == 1) break;
    --end;
  }
  return line.substr(0, end);
}

}  // namespace

bool ignore_glob_match(std::string_view glob, std::string_view path) { return match_from(glob, 0, path, 0); }

IgnoreRules IgnoreRules::parse(std::string_view text) {
  IgnoreRules out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // Going one past the end after the last line ends the loop, also when the text has no final
    // newline.
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_trailing_spaces(line);
    if (line.empty() || line.front() == '#') continue;
    Rule rule;
    if (line.front() == '!') {
      rule.negate = true;
      line.remove_prefix(1);
    } else if (line.starts_with("\\!") || line.starts_with("\\#")) {
      line.remove_prefix(1);
    }
    if (line.ends_with('/') && !line.ends_with("\\/")) {
      rule.dir_only = true;
      line.remove_suffix(1);
    }
    if (line.empty()) continue;
    // Decided after the trailing slash is gone but before a leading one is: "build/" is not
    // anchored, "/build" and "a/build" are.
    rule.anchored = line.find('/') != std::string_view::npos;
    if (line.front() == '/') line.remove_prefix(1);
    if (line.empty()) continue;
    rule.glob = std::string(line);
    out.rules_.push_back(std::move(rule));
  }
  return out;
}

// Judges this entry alone and not its parent folders; the caller has to stop at an ignored folder
// if its contents are to be skipped too.
IgnoreVerdict IgnoreRules::match(std::string_view rel, bool is_dir) const {
  std::size_t slash = rel.rfind('/');
  std::string_view name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    if (it->dir_only && !is_dir) continue;
    if (ignore_glob_match(it->glob, it->anchored ? rel : name))
      return it->negate ? IgnoreVerdict::Keep : IgnoreVerdict::Ignore;
  }
  return IgnoreVerdict::None;
}

}  // namespace tovrin
