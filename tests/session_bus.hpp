#pragma once
// A private D-Bus session bus for one test, with a fake file manager on it that records the
// items it was asked to show. The bus becomes this process's session bus.
#include <gio/gio.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovrin::test {

class PrivateSessionBus {
 public:
  // Null when no bus daemon can be started here.
  static std::unique_ptr<PrivateSessionBus> start();
  ~PrivateSessionBus();

  // Serves org.freedesktop.FileManager1 until the bus ends.
  void serve_file_manager();
  // The URI lists of the ShowItems calls so far.
  std::vector<std::vector<std::string>> shown() const;

 private:
  PrivateSessionBus() = default;
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                      GDBusMethodInvocation* invocation, gpointer self);

  int daemon_pid_ = 0;
  std::string address_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::vector<std::string>> shown_;
};

}  // namespace tovrin::test
