/*
 * Prepares the window, the folder grants and the files to open at start-up. `app_setup` drives it
 * on the calling thread while last run's folders are granted on a second one; both add to
 * `state.allowed_roots`, whose guard orders the writes. Second launches and dropped paths later go
 * through the same grant functions.
 */
#include "lib/startup/startup.hpp"

#include <fmt/format.h>
#include <pthread.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "lib/paths/asset_scope.hpp"
#include "lib/paths/path_auth.hpp"
#include "lib/startup/second_launch.hpp"

namespace tovrin {
namespace {

void warn(const std::string& text) { fmt::print(stderr, "[tovrin][warn] {}\n", text); }

// stat follows links, so a link to a folder counts as a folder.
bool is_folder(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The webview is coloured only if the window was. A colour failure is just logged, and the timer
// that shows the window is set either way.
void colour_and_hold(ShellPort& shell, Rgba colour) {
  const bool dark = colour == kDarkBackground;
  if (!shell.has_main_window()) {
    warn("未找到 main 窗口，跳过显示");
    return;
  }
  auto coloured = shell.set_window_background(colour);
  if (coloured) coloured = shell.set_webview_background(colour, dark);
  if (!coloured) warn(fmt::format("设置窗口底色失败: {}", coloured.error()));
  // The callback holds `shell` by reference, so the shell must outlive the wait.
  shell.run_on_main_after(kFirstScreenWait, [&shell] {
    if (auto shown = shell.show_main_window(); !shown) warn(fmt::format("显示主窗口失败: {}", shown.error()));
  });
}

std::thread start_grant_restore(AppState& state, const std::optional<StartupSettings>& settings) {
  try {
    // `settings` is copied because the caller's object may end before the thread does; `state` is
    // shared by reference and must outlive it.
    return std::thread([&state, settings] {
      // Linux limits a thread name to 15 characters; this one has 13.
      pthread_setname_np(pthread_self(), "grant-restore");
      restore_grants(state, settings);
    });
  } catch (const std::system_error& e) {
    warn(fmt::format("授权线程启动失败，改同步执行: {}", e.code().message()));
    restore_grants(state, settings);
    return {};
  }
}

void clear_preview_folder(const App& app) {
  std::optional<std::string> config = app.config_dir();
  if (!config) return;
  std::error_code ec;
  std::filesystem::remove_all(preview_documents_folder(*config), ec);
  if (ec && ec != std::errc::no_such_file_or_directory) warn(fmt::format("清理预览临时目录失败: {}", ec.message()));
}

}  // namespace

Rgba start_background(const std::optional<StartupSettings>& settings) {
  return settings && settings->theme == "dark" ? kDarkBackground : kLightBackground;
}

bool is_open_path_arg(const std::string& arg) {
  if (arg.empty() || arg.front() == '-') return false;
  struct stat st{};
  return stat(arg.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::vector<std::string> collect_open_paths(const std::vector<std::string>& argv, const std::string& cwd) {
  std::vector<std::string> out;
  for (size_t i = 1; i < argv.size(); ++i) {
    // The test runs on the joined path: "notes.md" given in "/w" is looked up as "/w/notes.md",
    // whatever this process's own working folder is.
    std::string path = resolve_against(argv[i], cwd);
    if (is_open_path_arg(path)) out.push_back(std::move(path));
  }
  return out;
}

void allow_parents_of(AppState& state, const std::vector<std::string>& paths) {
  for (const auto& p : paths) allow_parent_of(state.allowed_roots, p);
}

// A workspace or folder that no longer resolves is skipped by `allow_root`, so stale entries do
// not stop the rest.
void restore_grants(AppState& state, const std::optional<StartupSettings>& settings) {
  if (!settings) return;
  if (settings->last_workspace) allow_root(state.allowed_roots, *settings->last_workspace);
  for (const auto& path : settings->recent_file_paths) allow_parent_of(state.allowed_roots, path);
}

std::thread app_setup(App& app, const std::optional<StartupSettings>& settings, const std::vector<std::string>& argv,
                      const std::string& cwd) {
  colour_and_hold(app.shell, start_background(settings));
  std::thread grant_restore = start_grant_restore(app.state, settings);

  std::vector<std::string> paths = collect_open_paths(argv, cwd);
  allow_parents_of(app.state, paths);
  // This assignment replaces the queue, whereas a second launch appends to it, so it has to run
  // before any second launch is handled.
  app.state.pending_open.write([&](PendingOpen& p) { p.paths = std::move(paths); });

  clear_preview_folder(app);
  return grant_restore;
}

void on_file_drop(AppState& state, const std::vector<std::string>& paths) {
  for (const auto& p : paths) {
    if (is_folder(p)) allow_root(state.allowed_roots, p);
    else allow_parent_of(state.allowed_roots, p);
  }
}

}  // namespace tovrin
