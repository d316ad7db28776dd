/*
 * Finds out how the running program was installed and carries out the steps of replacing it.
 * SystemSelfReplace answers whether it runs as an AppImage or belongs to a dpkg package, starts a
 * program, opens a package file and ends the process. swap_executable() stands apart from it and
 * puts a new file in the target's place by staging a copy beside it and renaming.
 */
#include "platform/self_replace.hpp"

#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <vector>

#include "lib/fs/unique_fd.hpp"
#include "platform/opener.hpp"

namespace tovrin::platform {
namespace {

// `path` with the characters dpkg-query reads as a pattern (*, ?, [, ] and the backslash) escaped.
std::string literal_pattern(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Whether dpkg's database names `package` as the owner of `path`, asked through dpkg-query
// (the database's own format is dpkg's business). Its answer has one line a path:
// "package[:arch][, other]: path".
bool package_owns(const std::string& package, const std::string& path) {
  std::string pattern = literal_pattern(path);
  const char* argv[] = {"dpkg-query", "--search", "--", pattern.c_str(), nullptr};
  gchar* out = nullptr;
  gint status = 0;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &out,
                    nullptr, &status, nullptr))
    return false;
  std::string answer = out ? out : "";
  g_free(out);
  if (!g_spawn_check_wait_status(status, nullptr)) return false;
  const std::string tail = ": " + path;
  std::istringstream lines(answer);
  for (std::string line; std::getline(lines, line);) {
    // For "/usr/bin/tovrin" the line "tovrin:amd64, other: /usr/bin/tovrin" ends with the tail,
    // which leaves "tovrin:amd64, other"; split at the comma and cut at the colon, the first owner
    // is "tovrin".
    if (!line.ends_with(tail)) continue;
    std::istringstream owners(line.substr(0, line.size() - tail.size()));
    for (std::string owner; std::getline(owners, owner, ',');) {
      owner.erase(0, owner.find_first_not_of(' '));
      if (owner.substr(0, owner.find(':')) == package) return true;
    }
  }
  return false;
}

class SystemSelfReplace : public SelfReplace {
 public:
  std::optional<std::string> running_appimage() const override {
    // The variable alone is not enough: it must name an existing regular file.
    const char* path = g_getenv("APPIMAGE");
    struct stat st{};
    if (!path || !*path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return std::string(path);
  }

  bool installed_by_package() const override {
    char* self = g_file_read_link("/proc/self/exe", nullptr);
    if (!self) return false;
    std::string exe = self;
    g_free(self);
    return package_owns("tovrin", exe);
  }

  std::expected<void, std::string> start_detached(const std::string& program) override {
    const char* argv[] = {program.c_str(), nullptr};
    GError* error = nullptr;
    // setsid in the child: the new program outlives this one and is no part of its session.
    bool started = g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT,
                                 [](gpointer) { ::setsid(); }, nullptr, nullptr, &error);
    if (started) return {};
    std::string text = error ? error->message : "spawn failed";
    if (error) g_error_free(error);
    return std::unexpected(text);
  }

  std::expected<void, std::string> open_package(const std::string& path) override {
    return open_with_default_app(path);
  }

  void exit_process() override {
    // _exit does not flush stdio buffers, so buffered output would be lost without this.
    std::fflush(nullptr);
    // No destructors: the package handed over must outlive this process in its folder.
    ::_exit(0);
  }
};

int copy_all(int from, int to) {
  for (;;) {
    // With a null offset sendfile advances both descriptors' positions, so a short copy simply
    // continues in the next round; 0 marks the end of the source.
    ssize_t n = ::sendfile(to, from, nullptr, 1 << 20);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
  }
}

}  // namespace

std::shared_ptr<SelfReplace> system_self_replace() { return std::make_shared<SystemSelfReplace>(); }

std::expected<void, int> swap_executable(const std::string& replacement, const std::string& target) {
  // "/opt/app/tovrin" gives "/opt/app/". Without a slash rfind answers npos, npos + 1 wraps to 0,
  // and the empty result becomes "./".
  std::string dir = target.substr(0, target.rfind('/') + 1);
  if (dir.empty()) dir = "./";
  UniqueFd from(::open(replacement.c_str(), O_RDONLY | O_CLOEXEC));
  if (!from) return std::unexpected(errno);
  // Staged in the target's own folder because rename cannot cross file systems; within one it
  // replaces the target in a single step, so no half-written program is ever seen there.
  std::string staged = dir + ".tovrin-update-XXXXXX";
  std::vector<char> name(staged.begin(), staged.end());
  name.push_back('\0');
  UniqueFd to(::mkostemp(name.data(), O_CLOEXEC));
  if (!to) return std::unexpected(errno);
  staged = name.data();
  // The errno is passed in by value before unlink runs, which could overwrite it.
  auto fail = [&staged](int err) {
    ::unlink(staged.c_str());
    return std::unexpected(err);
  };
  if (int err = copy_all(from.get(), to.get()); err != 0) return fail(err);
  // mkostemp creates the file with mode 0600, so it has to be made executable. The data is synced
  // before the rename, lest a crash leave the new name on incomplete contents.
  if (::fchmod(to.get(), 0755) != 0 || ::fsync(to.get()) != 0) return fail(errno);
  // Closed before the rename, since Linux refuses to execute a file that is still open for
  // writing.
  to.reset();
  if (::rename(staged.c_str(), target.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace tovrin::platform
