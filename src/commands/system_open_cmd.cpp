#include "commands/system_open_cmd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/path_auth.hpp"
#include "platform/file_manager.hpp"
#include "platform/opener.hpp"

namespace tovrin {

bool is_executable_file(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
  if (path.size() >= 8) {
    std::string tail = path.substr(path.size() - 8);
    for (auto& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".desktop") return true;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char magic[4] = {};
  ssize_t n = ::read(fd, magic, sizeof magic);
  ::close(fd);
  return n == 4 && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

namespace {

std::expected<Body, AppError> prepare_open(App& app, const Args& args) {
  std::string path = args.string("path");
  // Set by the page for links clicked inside a document: such a link must never start a program.
  bool refuse_executable = args.opt_bool("refuseExecutable").value_or(false);
  if (auto ok = ensure_allowed(app.state, path); !ok) return std::unexpected(ok.error());
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return std::unexpected(AppError::not_found("路径不存在: " + path));
  return [path, refuse_executable]() -> CmdResult {
    if (refuse_executable && is_executable_file(path))
      return std::unexpected(AppError::permission_denied("文档链接不能打开可执行文件: " + path));
    auto opened = platform::open_with_default_app(path);
    if (!opened) return std::unexpected(AppError::io("用默认程序打开失败: " + opened.error()));
    return Json(nullptr);
  };
}

std::expected<Body, AppError> prepare_reveal(App& app, const Args& args) {
  std::string path = args.string("path");
  auto allowed = ensure_allowed(app.state, path);
  if (!allowed) return std::unexpected(allowed.error());
  if (!allowed->stat()) return std::unexpected(AppError::not_found("路径不存在: " + path));
  return [target = allowed->canonical()]() -> CmdResult {
    auto shown = platform::reveal_in_file_manager(target);
    if (!shown) return std::unexpected(AppError::io("打开资源管理器失败: " + shown.error()));
    return Json(nullptr);
  };
}

}  // namespace

std::vector<CommandEntry> system_open_commands() {
  return {
      {"open_in_system", OnPool{"打开线程异常: ", prepare_open}},
      {"reveal_in_explorer", OnPool{"定位线程异常: ", prepare_reveal}},
  };
}

}  // namespace tovrin
