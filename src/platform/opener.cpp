#include "platform/opener.hpp"

#include <gio/gio.h>

namespace tovrin::platform {

std::expected<void, std::string> open_uri_with_default_handler(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  std::string text = error ? error->message : "no application";
  if (error) g_error_free(error);
  return std::unexpected(text);
}

std::expected<void, std::string> open_with_default_app(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  auto opened = open_uri_with_default_handler(uri);
  g_free(uri);
  return opened;
}

}  // namespace tovrin::platform
