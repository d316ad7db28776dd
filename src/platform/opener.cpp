/*
 * Opens addresses and files through GIO's default-application lookup. A path is first turned into
 * a file URI and then takes the same launch call as an address, so both report errors alike. The
 * type query launches nothing; it lets a caller learn beforehand that a file's type has no
 * application.
 */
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

std::optional<std::string> type_without_default_app(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  g_object_unref(file);
  // A type that cannot be read is left to the launch, which reports its own failure.
  if (!info) return std::nullopt;
  std::string type = g_file_info_get_content_type(info) ? g_file_info_get_content_type(info) : "";
  g_object_unref(info);
  if (type.empty()) return std::nullopt;
  // FALSE also accepts an application that takes only local paths and no URIs.
  GAppInfo* app = g_app_info_get_default_for_type(type.c_str(), FALSE);
  if (app) {
    g_object_unref(app);
    return std::nullopt;
  }
  return type;
}

}  // namespace tovrin::platform
