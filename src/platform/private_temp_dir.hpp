#pragma once
// A folder of this run's own under the system's temporary folder: made fresh by mkdtemp, so its
// name cannot be guessed or planted beforehand, and readable only by this user (mode 0700).
// Everything in it goes when the object goes. Its name carries the process id, so that a later
// start can tell the folders of a process that was killed before it could remove them.
#include <array>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace tovrin::platform {

// The private folders of the exports' headless renderings: they hold the document's HTML.
inline constexpr std::string_view kPdfFolderPrefix = "tovrin-pdf-";
inline constexpr std::string_view kShotFolderPrefix = "tovrin-shot-";
inline constexpr std::array<std::string_view, 2> kRenderingFolderPrefixes = {kPdfFolderPrefix, kShotFolderPrefix};

// Removes the folders `root`/<prefix><pid>-XXXXXX of one of `prefixes` that this user owns and
// whose process is gone (links and other users' entries stay); answers how many went.
std::size_t sweep_stale_private_dirs(const std::string& root, const std::array<std::string_view, 2>& prefixes);

class PrivateTempDir {
 public:
  // A new folder named `prefix`, the process id, "-" and six random characters; the errno of
  // mkdtemp on failure.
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
