/*
 * Writes a shell script, a desktop entry that runs it and a list of defaults into a temporary
 * folder, then turns the XDG variables of the process to that folder. Later launches append to one
 * file there, which is polled to see what was started.
 */
#include "desktop_handler.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace tovrin::test {

FakeDesktopHandler::FakeDesktopHandler(const std::vector<std::string>& types) {
  std::string script = dir_ / "handler.sh";
  // One append per call, so two handlers started at once never mix their lines.
  write_bytes(script, "#!/bin/sh\nline=\nfor a in \"$@\"; do line=\"$line$a|\"; done\nprintf '%s\\n' \"$line\" >> '" +
                          (dir_ / "calls") + "'\n");
  // Without the execute permission the program named in the entry could not be started.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::string mime_types, defaults;
  for (const std::string& type : types) {
    mime_types += type + ";";
    defaults += type + "=recorder.desktop\n";
  }
  write_bytes(dir_ / "data/applications/recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script + " %u\nMimeType=" + mime_types + "\n");
  write_bytes(dir_ / "config/mimeapps.list", "[Default Applications]\n" + defaults);
  setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  // Nothing is created at this path, so no system-wide entry is found. Left unset, the variable
  // would fall back to the standard system folders.
  setenv("XDG_DATA_DIRS", (dir_ / "none").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (dir_ / "none").c_str(), 1);
}

std::vector<std::string> FakeDesktopHandler::calls(std::size_t count) const {
  std::vector<std::string> lines;
  for (int i = 0; i < 100; ++i) {
    // The whole file is read again on each round, so lines from the round before must go. After
    // 100 rounds the lines found so far are returned, even if fewer than `count`.
    lines.clear();
    std::istringstream in(read_bytes(dir_ / "calls"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return lines;
}

}  // namespace tovrin::test
