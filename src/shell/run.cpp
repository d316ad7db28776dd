#include "shell/run.hpp"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "lib/startup/second_launch.hpp"
#include "platform/folders.hpp"
#include "platform/private_temp_dir.hpp"
#include "lib/threads/stack_thread.hpp"
#include "lib/startup/startup.hpp"
#include "services/settings/settings_file.hpp"
#include "shell/app_config.hpp"
#include "shell/gtk_shell.hpp"

namespace tovrin::shell {
namespace {

// The window icon: run from the build folder, the PNGs drawn beside the program; installed, the
// themed icon of the hicolor theme.
void set_window_icon() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  gchar* dir = exe ? g_path_get_dirname(exe) : nullptr;
  GList* icons = nullptr;
  for (const char* size : {"256x256", "128x128", "64x64", "48x48", "32x32", "16x16"}) {
    if (!dir) break;
    gchar* file = g_build_filename(dir, "icons", "hicolor", size, "apps", "com.orvanta.tovrin.png", nullptr);
    if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file, nullptr)) icons = g_list_append(icons, pixbuf);
    g_free(file);
  }
  if (icons) {
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
  } else {
    gtk_window_set_default_icon_name(kAppId);
  }
  g_free(dir);
  g_free(exe);
}

constexpr std::size_t kConfigStack = 8 * 1024 * 1024;

struct Running {
  GtkShell& shell;
  App& app;
  bool setup_done = false;
  std::thread grant_restore;
};

// The end-of-options marker put after the program path: the application library parses no
// option of its own (service mode, help), and every argument reaches the command line as given.
constexpr const char* kEndOfOptions = "--";

std::vector<std::string> arguments_of(GApplicationCommandLine* line) {
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(line, &argc);
  std::vector<std::string> out(argv, argv + argc);
  g_strfreev(argv);
  if (out.size() > 1 && out[1] == kEndOfOptions) out.erase(out.begin() + 1);
  return out;
}

void on_startup(GApplication* application, gpointer data) {
  static_cast<Running*>(data)->shell.start(GTK_APPLICATION(application));
}

// The first call is this process's own command line (the setup hook runs then); later calls
// are second launches handing over theirs. The second process waits until this returns.
int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
  auto* running = static_cast<Running*>(data);
  std::vector<std::string> argv = arguments_of(line);
  const char* cwd_text = g_application_command_line_get_cwd(line);
  std::string cwd = cwd_text ? cwd_text : "";
  if (!g_application_command_line_get_is_remote(line)) {
    if (!running->setup_done) {
      running->setup_done = true;
      // What a run killed in the middle of an export left behind (its private folder holds the
      // document's HTML).
      platform::sweep_stale_private_dirs(g_get_tmp_dir(), platform::kRenderingFolderPrefixes);
      running->grant_restore = app_setup(running->app, load_startup_settings(running->app), argv, cwd);
    }
  } else {
    on_second_instance(running->app, argv, cwd);
  }
  return 0;
}

std::expected<void, std::string> register_instance(GApplication* application) {
  GError* error = nullptr;
  if (g_application_register(application, nullptr, &error)) return {};
  std::string text = error->message;
  g_error_free(error);
  return std::unexpected(text);
}

// The exit code of a hand-off to the running instance; an empty error when this would be the
// running instance itself (which cannot start without a display), else the guard's error.
std::expected<int, std::string> hand_over_without_display(int argc, char** argv) {
  GApplication* guard = g_application_new(kAppId, G_APPLICATION_HANDLES_COMMAND_LINE);
  auto registered = register_instance(guard);
  std::expected<int, std::string> result = std::unexpected(registered ? std::string() : registered.error());
  if (registered && g_application_get_is_remote(guard)) result = g_application_run(guard, argc, argv);
  g_object_unref(guard);
  return result;
}

}  // namespace

std::expected<int, std::string> run(int argc, char** argv, const CommandTable& table) {
  platform::ignore_relative_xdg_folders();
  std::optional<AppConfig> config;
  std::string build_error;
  auto started = run_on_thread_with_stack(kConfigStack, [&] {
    try {
      config = generated_context();
    } catch (const std::exception& e) {
      build_error = e.what();
    }
  });
  if (!started) {
    fmt::print(stderr, "unable to create thread with 8MiB stack: {}\n", started.error());
    return 101;
  }
  if (!config) {
    fmt::print(stderr, "[tovrin] the application configuration (window main, page files, content security policy) "
               "could not be built at start-up: {}\n", build_error);
    return 101;
  }

  bool automation = false;
  for (int i = 1; i < argc; ++i) automation = automation || std::strcmp(argv[i], "--automation") == 0;

  GtkShell shell(std::move(*config), automation);
  App app(shell, HostFolders{platform::config_dir(), platform::search_cache_dir(), platform::diagram_cache_dir()});
  shell.attach(app, table);
  Running running{shell, app};

  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + std::min<std::ptrdiff_t>(1, argc), const_cast<char*>(kEndOfOptions));

  // Only the running instance needs a display: without one, a second launch still hands over
  // its command line through the one-instance guard alone.
  if (!gtk_init_check(nullptr, nullptr)) {
    auto handed = hand_over_without_display(static_cast<int>(args.size()), args.data());
    if (handed) return *handed;
    const char* display = g_getenv("DISPLAY");
    return std::unexpected(handed.error().empty() ? fmt::format("cannot open display: {}", display ? display : "")
                                                  : handed.error());
  }
  g_set_application_name(kProductName);
  set_window_icon();

  GtkApplication* application = gtk_application_new(kAppId, G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(application, "startup", G_CALLBACK(on_startup), &running);
  g_signal_connect(application, "command-line", G_CALLBACK(on_command_line), &running);
  // Decides between the running instance and a hand-off (a lone instance without a session bus).
  if (auto registered = register_instance(G_APPLICATION(application)); !registered) {
    g_object_unref(application);
    return std::unexpected(registered.error());
  }
  int status = g_application_run(G_APPLICATION(application), static_cast<int>(args.size()), args.data());
  g_object_unref(application);
  if (running.grant_restore.joinable()) running.grant_restore.join();
  return status;
}

int process_main(int argc, char** argv, const CommandTable& table) {
  auto result = run(argc, argv, table);
  if (!result) {
    fmt::print(stderr, "[tovrin] 应用启动失败: {}\n", result.error());
    return 1;
  }
  return *result;
}

}  // namespace tovrin::shell
