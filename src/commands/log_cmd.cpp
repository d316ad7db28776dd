#include "commands/log_cmd.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "lib/fs/file_stat.hpp"
#include "lib/fs/unique_fd.hpp"
#include "platform/folders.hpp"
#include "services/logs/log_text.hpp"

namespace tovrin {
namespace {

constexpr std::size_t kFieldLimit = 8192;
// The level and the time stamp come from the page too: short, and on one line.
constexpr std::size_t kTagLimit = 64;
constexpr std::size_t kStackLines = 40;

struct Report {
  std::string level;
  std::string message;
  std::optional<std::string> stack;
  std::optional<std::string> context;
  std::optional<std::string> ts;
};

// One process writes this log: rotation and append under one lock keep generations and
// entries whole when reports arrive together.
std::mutex& log_mutex() {
  static std::mutex m;
  return m;
}

std::string now_ms_text() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return ms.count() < 0 ? "?" : std::to_string(ms.count());
}

std::string tag_text(std::string_view text) { return sanitize_log_text(cut_utf8(text, kTagLimit)); }

std::string field_text(std::string_view text, const std::optional<std::string>& home) {
  return redact_home(sanitize_log_text(cut_utf8(text, kFieldLimit)), home);
}

std::string format_entry(const Report& r, const std::optional<std::string>& home) {
  std::string entry = fmt::format("[{}] {}: {}\n", tag_text(r.ts ? *r.ts : now_ms_text()), tag_text(r.level),
                                  field_text(r.message, home));
  if (r.stack && !r.stack->empty()) {
    std::string_view rest = *r.stack;
    std::size_t lines = 0;
    while (!rest.empty() && lines < kStackLines) {
      std::size_t lf = rest.find('\n');
      std::string_view line = rest.substr(0, lf);
      rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // A lone CR inside a line must not start a line of its own in the file.
      entry += "    " + sanitize_log_text(cut_utf8(line, kFieldLimit)) + "\n";
      lines++;
    }
  }
  if (r.context && !r.context->empty()) entry += "    context: " + field_text(*r.context, home) + "\n";
  return entry;
}

constexpr const char* kLogName = "renderer.log";
constexpr const char* kPreviousName = "renderer.1.log";

AppError not_a_log_file() { return AppError::io("日志文件不是普通文件，已拒绝写入: logs/renderer.log"); }

// Rotation only ever renames or empties a regular file of the logs folder itself.
void rotate_if_full(int dir) {
  auto st = stat_at(dir, kLogName, Links::Keep);
  if (!st || !st->is_regular() || st->size <= kRendererLogLimit) return;
  if (::renameat(dir, kLogName, dir, kPreviousName) == 0) return;
  UniqueFd fd(::openat(dir, kLogName, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

// The log is opened below the logs folder without following a link and without blocking (a
// FIFO planted at its name would hold the pool), and only a regular file is written.
CmdResult append_entry(const std::string& logs_dir, const Report& report) {
  std::error_code ec;
  std::filesystem::create_directories(logs_dir, ec);
  if (ec) return std::unexpected(app_error_from_io(ec));
  const std::string entry = format_entry(report, platform::home_dir());

  std::lock_guard lock(log_mutex());
  UniqueFd dir(::open(logs_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return std::unexpected(errno == ELOOP ? not_a_log_file() : app_error_from_io(errno));
  rotate_if_full(dir.get());
  UniqueFd fd(::openat(dir.get(), kLogName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(errno == ELOOP || errno == ENXIO ? not_a_log_file() : app_error_from_io(errno));
  auto st = stat_fd(fd.get());
  if (!st) return std::unexpected(app_error_from_io(st.error()));
  if (!st->is_regular()) return std::unexpected(not_a_log_file());
  // One write per entry; the loop only covers a short write.
  std::string_view rest = entry;
  while (!rest.empty()) {
    ssize_t n = ::write(fd.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(app_error_from_io(n < 0 ? errno : EIO));
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return Json(nullptr);
}

std::expected<Body, AppError> prepare_log(App& app, const Args& args) {
  Report report{
      .level = args.string("level"),
      .message = args.string("message"),
      .stack = args.opt_string("stack"),
      .context = args.opt_string("context"),
      .ts = args.opt_string("ts"),
  };
  std::optional<std::string> config = app.config_dir();
  if (!config) return std::unexpected(AppError::io("无法定位配置目录: the user configuration folder is unknown"));
  return [logs = *config + "/logs", report = std::move(report)]() { return append_entry(logs, report); };
}

}  // namespace

std::vector<CommandEntry> log_commands() {
  return {
      {"log_renderer_error", OnPool{"日志线程异常: ", prepare_log}},
  };
}

}  // namespace tovrin
