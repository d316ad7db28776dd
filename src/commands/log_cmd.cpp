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

void rotate_if_full(const std::string& log, const std::string& previous) {
  struct stat st{};
  if (::stat(log.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) <= kRendererLogLimit) return;
  if (::rename(log.c_str(), previous.c_str()) == 0) return;
  int fd = ::open(log.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

CmdResult append_entry(const std::string& logs_dir, const Report& report) {
  std::error_code ec;
  std::filesystem::create_directories(logs_dir, ec);
  if (ec) return std::unexpected(app_error_from_io(ec));
  const std::string log = logs_dir + "/renderer.log";
  const std::string entry = format_entry(report, platform::home_dir());

  std::lock_guard lock(log_mutex());
  rotate_if_full(log, logs_dir + "/renderer.1.log");
  int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(app_error_from_io(errno));
  // One write per entry; the loop only covers a short write.
  std::string_view rest = entry;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : EIO;
      ::close(fd);
      return std::unexpected(app_error_from_io(err));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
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
