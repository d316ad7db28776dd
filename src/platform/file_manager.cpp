/*
 * Asks the desktop's file manager over D-Bus to show an entry and, when that fails, opens the
 * entry's folder through open_with_default_app. The D-Bus steps are synchronous, so the calling
 * thread blocks meanwhile. The error text of show_items is dropped; a caller sees only that of the
 * fallback.
 */
#include "platform/file_manager.hpp"

#include <gio/gio.h>

#include "platform/opener.hpp"

namespace tovrin::platform {
namespace {

// Bounds the wait for the ShowItems reply, not the connection to the bus.
constexpr int kCallTimeoutMs = 5000;

// ShowItems on the session bus; the error text when no file manager took it.
std::expected<void, std::string> show_items(const std::string& path) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error ? error->message : "no session bus";
    if (error) g_error_free(error);
    return std::unexpected(text);
  }
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  const char* uris[] = {uri, nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  // The ^as format copied the strings into the variant, so uri is still ours to free.
  g_free(uri);
  g_object_unref(bus);
  if (reply) {
    g_variant_unref(reply);
    return {};
  }
  std::string text = error ? error->message : "no answer";
  if (error) g_error_free(error);
  return std::unexpected(text);
}

}  // namespace

std::expected<void, std::string> reveal_in_file_manager(const std::string& path) {
  if (show_items(path)) return {};
  GFile* file = g_file_new_for_path(path.c_str());
  GFile* parent = g_file_get_parent(file);
  g_object_unref(file);
  // The root folder has no parent, so the path itself is opened then.
  char* folder = parent ? g_file_get_path(parent) : nullptr;
  std::string target = folder ? folder : path;
  g_free(folder);
  if (parent) g_object_unref(parent);
  return open_with_default_app(target);
}

}  // namespace tovrin::platform
