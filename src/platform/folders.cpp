#include "platform/folders.hpp"

#include <glib.h>

namespace tovrin::platform {

static std::optional<std::string> non_empty(const char* s) {
  if (!s || !*s) return std::nullopt;
  return std::string(s);
}

std::optional<std::string> documents_dir() { return non_empty(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)); }

std::optional<std::string> home_dir() { return non_empty(g_get_home_dir()); }

std::optional<std::string> config_dir() {
  auto base = non_empty(g_get_user_config_dir());
  if (!base) return std::nullopt;
  return *base + "/com.orvanta.tovrin";
}

std::optional<std::string> search_cache_dir() {
  auto base = non_empty(g_get_user_cache_dir());
  if (!base) return std::nullopt;
  return *base + "/tovrin/search-cache";
}

}  // namespace tovrin::platform
