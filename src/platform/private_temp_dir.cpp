#include "platform/private_temp_dir.hpp"

#include <glib.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace tovrin::platform {

std::expected<PrivateTempDir, int> PrivateTempDir::create(std::string_view prefix) {
  std::string pattern = std::string(g_get_tmp_dir()) + "/" + std::string(prefix) + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) return std::unexpected(errno);
  return PrivateTempDir(std::string(buffer.data()));
}

PrivateTempDir& PrivateTempDir::operator=(PrivateTempDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

void PrivateTempDir::remove() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  path_.clear();
}

}  // namespace tovrin::platform
