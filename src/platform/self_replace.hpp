#pragma once
// Handing a downloaded release over to the system: an AppImage put in place of the running
// one and started, a package given to the desktop's installer, then the process ends.
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace tovrin::platform {

class SelfReplace {
 public:
  virtual ~SelfReplace() = default;
  // The running AppImage ($APPIMAGE when it names a file); none when not run as one.
  virtual std::optional<std::string> running_appimage() const = 0;
  // Whether the running program is the one the Debian package "tovrin" put in place (dpkg lists
  // its path); a run from a build folder or a hand-copied program is neither this nor an AppImage.
  virtual bool installed_by_package() const = 0;
  // Starts `program` without arguments in a session of its own, not waited for.
  virtual std::expected<void, std::string> start_detached(const std::string& program) = 0;
  // Opens a package file with the desktop's default handler for it (the software installer).
  virtual std::expected<void, std::string> open_package(const std::string& path) = 0;
  // Ends the process with exit code 0.
  virtual void exit_process() = 0;
};

std::shared_ptr<SelfReplace> system_self_replace();

// Puts `replacement` in place of `target`: copied into the target's folder under a fresh name,
// made 0755, then renamed over the target, so the target is either the old or the whole new
// file. The errno of the failing step.
std::expected<void, int> swap_executable(const std::string& replacement, const std::string& target);

}  // namespace tovrin::platform
