/*
 * Reads an open or named file into a string under a size cap. A path is opened first, then its
 * descriptor is checked for kind and size, and only then does the read loop run, so the checks
 * concern the very file that is read.
 */
#include "lib/disk/regular_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "lib/fs/file_stat.hpp"
#include "lib/fs/unique_fd.hpp"

namespace tovrin {

std::expected<std::string, int> read_up_to(int fd, std::size_t max, std::size_t size_hint) {
  // One byte more than the hint lets a file of exactly the hinted size meet its end without
  // growing the buffer: a hint of 10000 gives 10001 bytes, a hint of 0 gives 4096, and max caps
  // both.
  std::string buf(std::min(max, std::max<std::size_t>(size_hint + 1, 4096)), '\0');
  std::size_t len = 0;
  while (len < max) {
    if (len == buf.size()) buf.resize(std::min(max, buf.size() * 2));
    ssize_t n = ::read(fd, buf.data() + len, buf.size() - len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    len += static_cast<std::size_t>(n);
  }
  buf.resize(len);
  return buf;
}

std::expected<std::string, ReadFailure> read_regular(int fd, std::size_t max) {
  auto st = stat_fd(fd);
  if (!st) return std::unexpected(ReadFailure{ReadFailure::Io, st.error()});
  if (!st->is_regular()) return std::unexpected(ReadFailure{ReadFailure::NotRegular});
  if (st->size > max) return std::unexpected(ReadFailure{ReadFailure::TooLarge});
  // One byte beyond the limit tells a file that grew while it was read.
  auto bytes = read_up_to(fd, max + 1, static_cast<std::size_t>(st->size));
  if (!bytes) return std::unexpected(ReadFailure{ReadFailure::Io, bytes.error()});
  if (bytes->size() > max) return std::unexpected(ReadFailure{ReadFailure::TooLarge});
  return std::move(*bytes);
}

std::expected<std::string, ReadFailure> read_regular_file(const std::string& path, std::size_t max) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::unexpected(ReadFailure{ReadFailure::Io, errno});
  return read_regular(fd.get(), max);
}

}  // namespace tovrin
