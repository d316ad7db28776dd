// The tovrin-ipc driver: requests in, replies and events out, one JSON line each.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/json/json.hpp"
#include "test_support.hpp"

using tovrin::Json;

namespace tovrin::test {

// Runs tovrin-ipc with the given options and input; returns its output lines as JSON.
std::vector<Json> run_ipc(const std::string& options, const std::string& input) {
  TempDir t;
  std::string in = t / "in.jsonl";
  write_bytes(in, input);
  std::string cmd = std::string(TOVRIN_IPC_PATH) + " " + options + " < " + in;
  FILE* p = popen(cmd.c_str(), "r");
  std::vector<Json> lines;
  char buf[65536];
  std::string acc;
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) acc.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  std::istringstream ss(acc);
  for (std::string line; std::getline(ss, line);) lines.push_back(Json::parse(line));
  return lines;
}

}  // namespace tovrin::test

TEST(IpcDriver, AnswersEveryRequestWithItsId) {
  auto lines = tovrin::test::run_ipc("--pending /tmp/a.md --pending rel.md",
                                     R"({"id":1,"cmd":"take_pending_open_args"}
{"id":2,"cmd":"take_pending_open_args","args":{}}
{"id":3,"cmd":"nope"}
)");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].dump(), R"({"id":1,"ok":true,"value":["/tmp/a.md","rel.md"]})");
  EXPECT_EQ(lines[1].dump(), R"({"id":2,"ok":true,"value":[]})");
  EXPECT_EQ(lines[2].dump(), R"({"id":3,"ok":false,"error":"Command nope not found"})");
}

// A record that names a setting twice is refused whole, as the strict reader refuses such a file.
TEST(IpcDriver, SetSettingsWithAKeyGivenTwiceIsRefused) {
  tovrin::test::TempDir config;
  auto lines = tovrin::test::run_ipc("--config-dir " + config.str(),
                                     R"({"id":1,"cmd":"set_settings","args":{"settings":{"theme":"dark","theme":"light"}}}
{"id":2,"cmd":"set_settings","args":{"settings":{"theme":"dark"}}}
)");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (Json{{"id", nullptr}, {"ok", false}, {"error", "bad request line"}}));
  EXPECT_EQ(lines[1]["ok"], true);
}

// A relative XDG_CONFIG_HOME is no configuration folder: settings go to the default one under
// the home folder, never to a folder below wherever the program was started.
TEST(IpcDriver, ARelativeXdgConfigHomeIsIgnored) {
  tovrin::test::TempDir t;
  std::filesystem::create_directories(t / "home");
  std::filesystem::create_directories(t / "cwd");
  std::string in = t / "in.jsonl";
  tovrin::test::write_bytes(in, R"({"id":1,"cmd":"set_settings","args":{"settings":{"theme":"dark"}}})" "\n");
  std::string cmd = "cd " + (t / "cwd") + " && HOME=" + (t / "home") + " XDG_CONFIG_HOME=rel " + TOVRIN_IPC_PATH +
                    " < " + in + " > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(t / "home/.config/com.orvanta.tovrin/settings.json"));
  EXPECT_FALSE(std::filesystem::exists(t / "cwd/rel"));
}
