/*
 * Finds the user's folders, mostly through GLib, and gives nothing when one is unknown.
 * ignore_relative_xdg_folders edits the process environment and must run before the first GLib
 * folder query, since GLib keeps the values it has read. The configuration and cache paths are
 * only put together from a base folder.
 */
#include "platform/folders.hpp"

#include <algorithm>
#include <glib.h>
#include <mntent.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace tovrin::platform {

static std::optional<std::string> non_empty(const char* s) {
  if (!s || !*s) return std::nullopt;
  return std::string(s);
}

void ignore_relative_xdg_folders() {
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    const char* value = g_getenv(name);
    // An empty value is unset too, since its first character is not a slash.
    if (value && value[0] != '/') g_unsetenv(name);
  }
  for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
    const char* value = g_getenv(name);
    if (!value) continue;
    std::string kept;
    std::string_view rest = value;
    for (;;) {
      std::size_t colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      // "/a:b:/c" ends as "/a:/c"; empty entries drop out as well.
      if (entry.starts_with('/')) kept += (kept.empty() ? "" : ":") + std::string(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    // With no absolute entry left the variable is removed, not set to an empty list.
    if (kept.empty()) g_unsetenv(name);
    else if (kept != value) g_setenv(name, kept.c_str(), TRUE);
  }
}

std::optional<std::string> documents_dir() { return non_empty(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)); }

std::optional<std::string> home_dir() { return non_empty(g_get_home_dir()); }

std::optional<std::string> desktop_dir() { return non_empty(g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP)); }

std::optional<std::string> downloads_dir() { return non_empty(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)); }

std::optional<std::string> current_dir() {
  // With a null buffer and size 0, glibc allocates one as large as needed, hence the free below.
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return std::nullopt;
  std::string out(cwd);
  free(cwd);
  return out;
}

std::optional<std::string> config_dir() {
  auto base = non_empty(g_get_user_config_dir());
  if (!base) return std::nullopt;
  return *base + "/com.orvanta.tovrin";
}

std::vector<std::string> user_mount_points() {
  std::vector<std::string> out;
  FILE* table = setmntent("/proc/self/mounts", "r");
  if (!table) return out;
  static constexpr std::string_view kParents[] = {"/media/", "/run/media/", "/mnt/"};
  struct mntent entry{};
  char buffer[4096];
  while (getmntent_r(table, &entry, buffer, sizeof buffer)) {
    // This view points into buffer, which the next getmntent_r call overwrites, so a kept name
    // must be copied.
    std::string_view dir = entry.mnt_dir;
    bool user_visible = std::any_of(std::begin(kParents), std::end(kParents), [&](std::string_view p) {
      // The size test asks for a name below the parent: "/mnt/usb" counts, a bare "/mnt/" does
      // not.
      return dir.size() > p.size() && dir.starts_with(p);
    });
    if (user_visible && std::find(out.begin(), out.end(), dir) == out.end()) out.emplace_back(dir);
  }
  endmntent(table);
  return out;
}

std::optional<std::string> search_cache_dir() {
  auto base = non_empty(g_get_user_cache_dir());
  if (!base) return std::nullopt;
  return *base + "/tovrin/search-cache";
}

std::optional<std::string> diagram_cache_dir() {
  auto base = non_empty(g_get_user_cache_dir());
  if (!base) return std::nullopt;
  return *base + "/tovrin/diagrams";
}

}  // namespace tovrin::platform
