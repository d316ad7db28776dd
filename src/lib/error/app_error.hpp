#pragma once
#include <string>
#include <string_view>
#include <system_error>

#include "lib/json/json.hpp"

namespace tovrin {

// The command error: a kind and, for every kind but Cancelled, a message.
enum class ErrorKind {
  NotFound,
  PermissionDenied,
  Io,
  Encoding,
  InvalidArg,
  Conflict,
  Cancelled,
  Unsupported,
  Internal,
};

struct AppError {
  ErrorKind kind;
  std::string message;

  static AppError not_found(std::string m) { return {ErrorKind::NotFound, std::move(m)}; }
  static AppError permission_denied(std::string m) { return {ErrorKind::PermissionDenied, std::move(m)}; }
  static AppError io(std::string m) { return {ErrorKind::Io, std::move(m)}; }
  static AppError encoding(std::string m) { return {ErrorKind::Encoding, std::move(m)}; }
  static AppError invalid_arg(std::string m) { return {ErrorKind::InvalidArg, std::move(m)}; }
  static AppError conflict(std::string m) { return {ErrorKind::Conflict, std::move(m)}; }
  static AppError cancelled() { return {ErrorKind::Cancelled, {}}; }
  static AppError unsupported(std::string m) { return {ErrorKind::Unsupported, std::move(m)}; }
  static AppError internal(std::string m) { return {ErrorKind::Internal, std::move(m)}; }

  bool operator==(const AppError&) const = default;
};

std::string_view app_error_code(ErrorKind kind);
// Display text: the kind prefix followed by the message ("operation cancelled" alone).
std::string app_error_message(const AppError& e);
// {"code": ..., "message": display text}
Json app_error_to_json(const AppError& e);

// Maps an errno value: ENOENT/ENOTDIR to NotFound, EACCES/EPERM to PermissionDenied,
// everything else to Io; the message is the system's text followed by " (os error N)".
AppError app_error_from_io(int errno_value);
AppError app_error_from_io(const std::error_code& ec);
// The system's message for errno plus " (os error N)".
std::string os_error_text(int errno_value);

}  // namespace tovrin
