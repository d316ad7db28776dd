#pragma once
// Reading a whole regular file with a size limit. A FIFO, device or folder is refused without
// blocking on it, and a file that grows past the limit while it is read is refused too.
#include <cstddef>
#include <expected>
#include <string>

namespace tovrin {

// The limit for the program's own documents: settings.json, session.json, preview documents.
inline constexpr std::size_t kOwnDocumentLimit = 16 * 1024 * 1024;
// session.json holds the text of every unsaved tab twice (its text and its saved text), and a text
// document opens at up to 8 MiB, so two such drafts already pass the limit above.
inline constexpr std::size_t kSessionFileLimit = 256 * 1024 * 1024;

struct ReadFailure {
  enum Kind { Io, NotRegular, TooLarge } kind = Io;
  int err = 0;  // Io: the errno value
};

// Reads from the current position until end of file, never more than `max` bytes; the size
// hint sets the first buffer. The failure is the errno value.
std::expected<std::string, int> read_up_to(int fd, std::size_t max, std::size_t size_hint = 0);

// Reads from the start of an open file (opened with O_NONBLOCK so that a FIFO cannot block).
std::expected<std::string, ReadFailure> read_regular(int fd, std::size_t max);
// Opens `path` (links followed) and reads it; a missing file is Io with ENOENT.
std::expected<std::string, ReadFailure> read_regular_file(const std::string& path, std::size_t max);

}  // namespace tovrin
