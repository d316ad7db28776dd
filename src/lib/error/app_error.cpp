/*
 * Builds errors from errno values and turns errors into a code and display text. For an errno, the
 * system's text is fetched and trimmed first, then the number picks the kind; the kind later
 * supplies both the code and the prefix of the message.
 */
#include "lib/error/app_error.hpp"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace tovrin {

std::string_view app_error_code(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotFound: return "NOT_FOUND";
    case ErrorKind::PermissionDenied: return "PERMISSION_DENIED";
    case ErrorKind::Io: return "IO_ERROR";
    case ErrorKind::Encoding: return "ENCODING_ERROR";
    case ErrorKind::InvalidArg: return "INVALID_ARG";
    case ErrorKind::Conflict: return "CONFLICT";
    case ErrorKind::Cancelled: return "CANCELLED";
    case ErrorKind::Unsupported: return "UNSUPPORTED";
    case ErrorKind::Internal: return "INTERNAL";
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
  // warn when a new kind is not handled above.
  return "INTERNAL";
}

static std::string_view prefix(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotFound: return "path not found: ";
    case ErrorKind::PermissionDenied: return "permission denied: ";
    case ErrorKind::Io: return "io error: ";
    case ErrorKind::Encoding: return "encoding error: ";
    case ErrorKind::InvalidArg: return "invalid argument: ";
    case ErrorKind::Conflict: return "name conflict: ";
    case ErrorKind::Cancelled: return "operation cancelled";
    case ErrorKind::Unsupported: return "unsupported operation: ";
    case ErrorKind::Internal: return "internal error: ";
  }
  return "internal error: ";
}

std::string app_error_message(const AppError& e) {
  // The message is ignored for this kind, which is why its prefix alone ends without a colon.
  if (e.kind == ErrorKind::Cancelled) return std::string(prefix(e.kind));
  std::string out(prefix(e.kind));
  out += e.message;
  return out;
}

Json app_error_to_json(const AppError& e) {
  Json j = Json::object();
  j["code"] = std::string(app_error_code(e.kind));
  j["message"] = app_error_message(e);
  return j;
}

std::string os_error_text(int errno_value) {
  char buf[256];
  // GNU strerror_r returns the message pointer (which may not be buf).
  const char* msg = strerror_r(errno_value, buf, sizeof buf);
  std::string text = msg ? msg : "";
  // Trailing blanks and line ends would otherwise stand before the number. With English messages,
  // ENOENT on Linux gives "No such file or directory (os error 2)".
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
    text.pop_back();
  return fmt::format("{} (os error {})", text, errno_value);
}

AppError app_error_from_io(int errno_value) {
  std::string msg = os_error_text(errno_value);
  switch (errno_value) {
    case ENOENT:
    case ENOTDIR: return AppError::not_found(std::move(msg));
    case EACCES:
    case EPERM: return AppError::permission_denied(std::move(msg));
    default: return AppError::io(std::move(msg));
  }
}

AppError app_error_from_io(const std::error_code& ec) {
  // On POSIX systems both categories carry errno numbers. A value of another category could match
  // an errno by chance and get the wrong kind, so only its text is kept.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return app_error_from_io(ec.value());
  return AppError::io(ec.message());
}

}  // namespace tovrin
