#pragma once
// The application's fixed configuration: identity, the window `main`, the page's content
// security policy and the starting scope of the local-file endpoint.
#include <string>

namespace tovrin::shell {

inline constexpr const char* kAppId = "com.orvanta.tovrin";
inline constexpr const char* kProductName = "Tovrin";
// The name WebDriver sessions ask for as browserName.
inline constexpr const char* kAutomationName = "tovrin";

struct WindowConfig {
  const char* title = kProductName;
  int width = 1280;
  int height = 820;
  int min_width = 900;
  int min_height = 600;
  const char* page = "tovrin://localhost/index.html";
};

struct AppConfig {
  WindowConfig main_window;
  std::string content_security_policy;
  std::string config_dir;  // the configuration folder, for the endpoint's start scope; empty when it cannot be had
};

// Built once at start-up, on its own thread.
AppConfig generated_context();

}  // namespace tovrin::shell
