/*
 * Copies or removes a directory entry recursively, working from open folder descriptors and single
 * names instead of full paths. Both walks stat the entry without following links and branch on its
 * kind; a folder calls back into the same entry point for its children. Errors travel up as errno
 * values and end the walk, and what was copied or removed until then stays so.
 */
#include "lib/disk/tree_copy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "lib/fs/unique_fd.hpp"

namespace tovrin {
namespace {

constexpr std::size_t kCopyBuffer = 64 * 1024;

using Result = std::expected<void, int>;

// Must directly follow the failing call: errno is stored in the result before destructors or other
// calls can change it.
Result fail() { return std::unexpected(errno); }

// The names in an open folder, "." and ".." left out. Takes its own descriptor of `dir`.
std::expected<std::vector<std::string>, int> names_in(int dir) {
  // Opening "." anew gives a read position of its own, which a dup would share with `dir`. After
  // fdopendir succeeds the stream owns the descriptor, and closedir closes it.
  int own = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return std::unexpected(errno);
  DIR* d = ::fdopendir(own);
  if (!d) {
    int err = errno;
    ::close(own);
    return std::unexpected(err);
  }
  std::vector<std::string> names;
  int err = 0;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // the two apart.
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) {
      err = errno;
      break;
    }
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(d);
  if (err) return std::unexpected(err);
  return names;
}

Result write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    // A write may take only part of the data: if 40000 of 65536 bytes are accepted, the next round
    // sends the remaining 25536.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

Result copy_file(int from_dir, const std::string& from_name, const struct stat& st, int to_dir,
                 const std::string& to_name, bool& created) {
  UniqueFd in(::openat(from_dir, from_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!in) return fail();
  // O_EXCL makes an existing name fail with EEXIST instead of being overwritten. Mode 0600 keeps
  // the content to the owner until the final bits are set below.
  UniqueFd out(::openat(to_dir, to_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return fail();
  created = true;
  std::vector<char> buf(kCopyBuffer);
  for (;;) {
    ssize_t n = ::read(in.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    if (n == 0) break;
    if (auto w = write_all(out.get(), buf.data(), static_cast<std::size_t>(n)); !w) return w;
  }
  // Set by fchmod because the umask would cut bits from a mode given to openat.
  if (::fchmod(out.get(), st.st_mode & 07777) != 0) return fail();
  // Closed by hand because close can still report a write error; release gives up ownership first,
  // so the descriptor is not closed twice.
  if (::close(out.release()) != 0) return fail();
  return {};
}

Result copy_link(int from_dir, const std::string& from_name, const struct stat& st, int to_dir,
                 const std::string& to_name, bool& created) {
  // readlinkat cuts a long target without an error, so one spare byte is kept to notice it: a
  // 5-byte target gets a buffer of 6, and a result of 6 means the link has changed.
  std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
  ssize_t n = ::readlinkat(from_dir, from_name.c_str(), target.data(), target.size());
  if (n < 0) return fail();
  if (static_cast<std::size_t>(n) >= target.size()) return std::unexpected(ENAMETOOLONG);  // changed meanwhile
  target.resize(static_cast<std::size_t>(n));
  if (::symlinkat(target.c_str(), to_dir, to_name.c_str()) != 0) return fail();
  created = true;
  return {};
}

Result copy_folder(int from_dir, const std::string& from_name, int to_dir, const std::string& to_name,
                   bool& created) {
  UniqueFd from(::openat(from_dir, from_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!from) return fail();
  if (::mkdirat(to_dir, to_name.c_str(), 0777) != 0) return fail();
  created = true;
  UniqueFd to(::openat(to_dir, to_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!to) return fail();
  auto names = names_in(from.get());
  if (!names) return std::unexpected(names.error());
  for (const std::string& name : *names) {
    bool child_created = false;
    if (auto r = copy_tree_at(from.get(), name, to.get(), name, child_created); !r) return r;
  }
  return {};
}

}  // namespace

Result copy_tree_at(int from_dir, const std::string& from_name, int to_dir, const std::string& to_name,
                    bool& created) {
  created = false;
  struct stat st{};
  if (::fstatat(from_dir, from_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail();
  if (S_ISDIR(st.st_mode)) return copy_folder(from_dir, from_name, to_dir, to_name, created);
  if (S_ISLNK(st.st_mode)) return copy_link(from_dir, from_name, st, to_dir, to_name, created);
  if (S_ISREG(st.st_mode)) return copy_file(from_dir, from_name, st, to_dir, to_name, created);
  return std::unexpected(EOPNOTSUPP);
}

Result remove_tree_at(int dir, const std::string& name) {
  struct stat st{};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail();
  if (S_ISDIR(st.st_mode)) {
    UniqueFd folder(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return fail();
    // Listing and emptying a folder need its owner's read, write and search bits. A failure here
    // is ignored, as the steps that follow report their own errors.
    if ((st.st_mode & S_IRWXU) != S_IRWXU) (void)::fchmod(folder.get(), (st.st_mode & 07777) | S_IRWXU);
    auto names = names_in(folder.get());
    if (!names) return std::unexpected(names.error());
    for (const std::string& child : *names)
      if (auto r = remove_tree_at(folder.get(), child); !r) return r;
    if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) return fail();
    return {};
  }
  if (::unlinkat(dir, name.c_str(), 0) != 0) return fail();
  return {};
}

}  // namespace tovrin
