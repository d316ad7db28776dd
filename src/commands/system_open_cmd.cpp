/*
 * Opens a path with its default program or shows it in the file manager. Both commands check the
 * path against the allowed roots and require it to exist while preparing; the body then resolves
 * the checked entry to the path handed to the platform. Opening can also refuse files that would
 * run as programs, using the same test that is_executable_file offers to other code.
 */
#include "commands/system_open_cmd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/paths/path_auth.hpp"
#include "platform/file_manager.hpp"
#include "platform/opener.hpp"

namespace tovrin {

namespace {

// is_executable_file for an open regular file named `name`.
bool is_executable_fd(int fd, const std::string& name) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Any one of the three execute bits is enough, whether or not it applies to the current user.
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
  if (name.size() >= 8) {
    // ".desktop" is eight characters long, so "Tool.DESKTOP" yields ".DESKTOP", which matches once
    // lowered.
    std::string tail = name.substr(name.size() - 8);
    for (auto& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".desktop") return true;
  }
  char magic[4] = {};
  ssize_t n = ::pread(fd, magic, sizeof magic, 0);
  // A file shorter than four bytes gives a smaller count and is not taken for an ELF file.
  return n == 4 && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

}  // namespace

bool is_executable_file(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; here it returns at once and the
  // regular-file test turns it down.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool executable = is_executable_fd(fd, path);
  ::close(fd);
  return executable;
}

namespace {

std::expected<Body, AppError> prepare_open(App& app, const Args& args) {
  std::string path = args.string("path");
  // Set by the page for links clicked inside a document: such a link must never start a program.
  bool refuse_executable = args.opt_bool("refuseExecutable").value_or(false);
  auto allowed = ensure_allowed(app.state.allowed_roots, path);
  if (!allowed) return std::unexpected(allowed.error());
  if (!allowed->stat()) return std::unexpected(AppError::not_found("路径不存在: " + path));
  // The program gets the path of the entry as opened through the checked folder, never the
  // caller's text, which a link swapped in on the way could send elsewhere.
  return [allowed = std::move(*allowed), path, refuse_executable]() -> CmdResult {
    auto target = allowed.opened_path();
    if (!target) return std::unexpected(allowed.error(target.error()));
    if (refuse_executable) {
      auto fd = allowed.open(O_RDONLY | O_NONBLOCK);
      if (fd && is_executable_fd(fd->get(), *target))
        return std::unexpected(AppError::permission_denied("文档链接不能打开可执行文件: " + path));
    }
    // Asked before opening, so that a missing default program is reported as unsupported with the
    // type named, not as a failed open.
    if (auto type = platform::type_without_default_app(*target))
      return std::unexpected(AppError::unsupported(fmt::format("没有为此类文件（{}）设置默认程序: {}", *type, path)));
    auto opened = platform::open_with_default_app(*target);
    if (!opened) return std::unexpected(AppError::io("用默认程序打开失败: " + opened.error()));
    return Json(nullptr);
  };
}

std::expected<Body, AppError> prepare_reveal(App& app, const Args& args) {
  std::string path = args.string("path");
  auto allowed = ensure_allowed(app.state.allowed_roots, path);
  if (!allowed) return std::unexpected(allowed.error());
  if (!allowed->stat()) return std::unexpected(AppError::not_found("路径不存在: " + path));
  return [allowed = std::move(*allowed)]() -> CmdResult {
    auto target = allowed.opened_path();
    if (!target) return std::unexpected(allowed.error(target.error()));
    auto shown = platform::reveal_in_file_manager(*target);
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
