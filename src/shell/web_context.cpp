#include "shell/web_context.hpp"

namespace tovrin::shell {
namespace {

// Each web process checks its memory use by reading its whole memory map, 35-50 ms for the
// editor's page: at WebKit's default of every 30 s, a spike twice a minute in an idle window.
// The check only acts once a process holds far more memory than a page of this application does.
constexpr unsigned kMemoryCheckSeconds = 120;

}  // namespace

WebKitWebContext* new_web_context(bool ephemeral) {
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(memory, kMemoryCheckSeconds);
  WebKitWebsiteDataManager* data = ephemeral ? webkit_website_data_manager_new_ephemeral() : nullptr;
  auto* context = WEBKIT_WEB_CONTEXT(
      data ? g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, "memory-pressure-settings", memory, nullptr)
           : g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr));
  if (data) g_object_unref(data);
  webkit_memory_pressure_settings_free(memory);
  return context;
}

}  // namespace tovrin::shell
