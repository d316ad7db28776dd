#pragma once
// A folder of this run's own under the system's temporary folder: made fresh by mkdtemp, so its
// name cannot be guessed or planted beforehand, and readable only by this user (mode 0700).
// Everything in it goes when the object goes.
#include <expected>
#include <string>
#include <string_view>

namespace tovrin::platform {

class PrivateTempDir {
 public:
  // A new folder named `prefix` followed by six random characters; the errno of mkdtemp on failure.
  static std::expected<PrivateTempDir, int> create(std::string_view prefix);

  PrivateTempDir(PrivateTempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  PrivateTempDir& operator=(PrivateTempDir&& other) noexcept;
  PrivateTempDir(const PrivateTempDir&) = delete;
  PrivateTempDir& operator=(const PrivateTempDir&) = delete;
  ~PrivateTempDir() { remove(); }

  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Removes the folder with everything in it (links are removed, never followed); failures are
  // ignored. Done at destruction too.
  void remove();

 private:
  explicit PrivateTempDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace tovrin::platform
