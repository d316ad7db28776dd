/*
 * Orders files by the last component of their paths, with digit runs compared by value, and names
 * the kind by which files count as siblings. natural_compare may call two different names equal;
 * natural_cmp settles such ties by raw bytes.
 */
#include "services/files/natural_order.hpp"

#include "services/files/file_kinds.hpp"

namespace tovrin {
namespace {

std::string_view last_component(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

unsigned char fold_ascii(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

constexpr ExtensionKind kSiblingGroups[] = {
    {"md", "md"}, {"mdx", "md"}, {"markdown", "md"}, {"qd", "qd"}, {"htm", "html"}, {"html", "html"}, {"svg", "svg"},
};

}  // namespace

// Names are UTF-8: comparing bytes outside digit runs orders them as their code points would,
// and digits never occur inside a multi-byte character.
int natural_compare(std::string_view a_path, std::string_view b_path) {
  std::string_view a = last_component(a_path);
  std::string_view b = last_component(b_path);
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (!is_digit(a[i]) || !is_digit(b[j])) {
      unsigned char x = fold_ascii(a[i]), y = fold_ascii(b[j]);
      if (x != y) return x < y ? -1 : 1;
      ++i, ++j;
      continue;
    }
    // Leading zeros are skipped but one digit is kept, then the longer run is the larger number
    // and equal lengths compare as text. "007" against "10" becomes "7" against "10", so it sorts
    // first. Nothing is converted to an integer, so long runs cannot overflow.
    std::size_t a_end = i, b_end = j;
    while (a_end < a.size() && is_digit(a[a_end])) ++a_end;
    while (b_end < b.size() && is_digit(b[b_end])) ++b_end;
    while (i + 1 < a_end && a[i] == '0') ++i;
    while (j + 1 < b_end && b[j] == '0') ++j;
    std::string_view x = a.substr(i, a_end - i), y = b.substr(j, b_end - j);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    if (int c = x.compare(y); c != 0) return c < 0 ? -1 : 1;
    i = a_end, j = b_end;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// "a01" and "a1" tie above, and the byte comparison puts "a01" first. Equal names in different
// folders stay equivalent.
bool natural_cmp(std::string_view a, std::string_view b) {
  int c = natural_compare(a, b);
  return c != 0 ? c < 0 : last_component(a) < last_component(b);
}

std::span<const ExtensionKind> sibling_groups() { return kSiblingGroups; }

std::optional<std::string> sibling_kind(std::string_view path) {
  if (auto preview = preview_kind(path)) return preview;
  std::optional<std::string> name = lower_file_name(path);
  if (!name) return std::nullopt;
  std::optional<std::string> ext = lower_extension(*name);
  if (!ext || ext->empty()) return std::nullopt;
  for (const ExtensionKind& group : kSiblingGroups)
    if (*ext == group.ext) return std::string(group.kind);
  // The prefix keeps these apart from the named kinds: a file "x.image" gives "ext:image", not the
  // "image" of the previews.
  return "ext:" + *ext;
}

}  // namespace tovrin
