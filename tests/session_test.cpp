#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::read_bytes;
using tovrin::test::Reply;
using tovrin::test::TempDir;
using tovrin::test::TestHost;
using tovrin::test::write_bytes;

namespace {

struct SessionHost {
  TempDir dir;
  TestHost host;
  SessionHost() { host.app->config_dir_override = dir / "config"; }
  std::string file() const { return dir / "config/session.json"; }
  bool file_exists() const { return std::filesystem::exists(file()); }
};

const Json kSnapshot = Json::parse(R"({
  "version": 1,
  "tabs": [
    {"path": "/w/a.md", "title": "a.md", "kind": "md", "mode": "split", "cursorLine": 4, "isDirty": true,
     "content": "草稿 \"quoted\"\n", "savedContent": ""},
    {"path": null, "title": "未命名.md", "kind": "md", "mode": "edit", "cursorLine": 1, "isDirty": false}
  ],
  "activeIndex": 0
})");

}  // namespace

TEST(SessionFile, RoundTripIsCompactAndUnchanged) {
  SessionHost h;
  Reply none = h.host.call("get_session");
  ASSERT_TRUE(none.ok) << none.error;
  EXPECT_EQ(none.value, Json(nullptr));

  Reply set = h.host.call("set_session", {{"snapshot", kSnapshot}});
  ASSERT_TRUE(set.ok) << set.error;
  EXPECT_EQ(set.value, Json(nullptr));
  // Compact: no white space between tokens, key order as sent.
  EXPECT_EQ(read_bytes(h.file()), kSnapshot.dump());

  Reply back = h.host.call("get_session");
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.value, kSnapshot);

  // Any JSON value is kept, whatever its shape.
  ASSERT_TRUE(h.host.call("set_session", {{"snapshot", Json::array({1, "x", false})}}).ok);
  EXPECT_EQ(h.host.call("get_session").value, Json::array({1, "x", false}));
}

// The snapshot holds unsaved drafts: the user alone may read it, whether it is new or was
// left readable by an earlier version.
TEST(SessionFile, TheSnapshotIsReadableByTheUserAlone) {
  SessionHost h;
  ::umask(022);
  ASSERT_TRUE(h.host.call("set_session", {{"snapshot", kSnapshot}}).ok);
  EXPECT_EQ(std::filesystem::status(h.file()).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ::chmod(h.file().c_str(), 0644);
  ASSERT_TRUE(h.host.call("set_session", {{"snapshot", kSnapshot}}).ok);
  EXPECT_EQ(std::filesystem::status(h.file()).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Two unsaved drafts of documents near the 8 MiB open limit, each stored with its saved text too:
// the snapshot is over 16 MiB and must still come back whole.
TEST(SessionFile, ASnapshotOfLargeDraftsComesBack) {
  SessionHost h;
  const std::string text(9 * 1024 * 1024, 'x');
  Json tab = {{"path", "/w/big.log"}, {"kind", "text"}, {"isDirty", true}, {"content", text + "y"}, {"savedContent", text}};
  Json snapshot = {{"version", 1}, {"tabs", Json::array({tab, tab})}, {"activeIndex", 0}};
  ASSERT_TRUE(h.host.call("set_session", {{"snapshot", snapshot}}).ok);
  ASSERT_GT(std::filesystem::file_size(h.file()), 32u * 1024 * 1024);
  testing::internal::CaptureStderr();
  Reply back = h.host.call("get_session");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_TRUE(back.value == snapshot);
}

// The page sends each tab's texts as arguments of their own, named by the tab: the file holds
// them in the tab, in the order a snapshot with the texts inline would have.
TEST(SessionFile, TabTextsSentBesideTheSnapshotAreStoredInTheirTabs) {
  SessionHost h;
  Json sent = kSnapshot;
  Json& tab = sent["tabs"][0];
  tab.erase("content");
  tab.erase("savedContent");
  tab["contentArg"] = "text0";
  tab["savedContentArg"] = "text1";
  Reply set = h.host.call("set_session", {{"snapshot", sent}, {"text0", "草稿 \"quoted\"\n"}, {"text1", ""}});
  ASSERT_TRUE(set.ok) << set.error;
  EXPECT_EQ(read_bytes(h.file()), kSnapshot.dump());

  // A tab naming an argument that was not sent is a bad call, and the stored file stays.
  Reply bad = h.host.call("set_session", {{"snapshot", sent}, {"text0", "x"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.dump().find("text1"), std::string::npos) << bad.error.dump();
  EXPECT_EQ(read_bytes(h.file()), kSnapshot.dump());
}

TEST(SessionFile, NullOrMissingSnapshotDeletes) {
  for (const Json& args : {Json{{"snapshot", nullptr}}, Json::object()}) {
    SessionHost h;
    ASSERT_TRUE(h.host.call("set_session", {{"snapshot", kSnapshot}}).ok);
    ASSERT_TRUE(h.file_exists());
    Reply del = h.host.call("set_session", args);
    ASSERT_TRUE(del.ok) << del.error;
    EXPECT_FALSE(h.file_exists()) << args.dump();
    // Already gone: still a success.
    Reply again = h.host.call("set_session", args);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(h.host.call("get_session").value, Json(nullptr));
  }
}

TEST(SessionFile, UnparsableFileWarnsAndAnswersNull) {
  for (std::string_view text : {"[1,2", "", "{\"version\":1} trailing", "\xEF\xBB\xBF{}"}) {
    SessionHost h;
    write_bytes(h.file(), text);
    testing::internal::CaptureStderr();
    Reply r = h.host.call("get_session");
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, Json(nullptr)) << text;
    EXPECT_TRUE(err.starts_with("[tovrin][warn] session.json 解析失败，忽略本次会话恢复: ")) << err;
    EXPECT_TRUE(err.ends_with("\n"));
    // The file is left as it was, for the next write to replace.
    EXPECT_EQ(read_bytes(h.file()), text);
  }
}

TEST(SessionFile, StoredNullAndWhitespaceAreValues) {
  SessionHost h;
  write_bytes(h.file(), "  null \n");
  testing::internal::CaptureStderr();
  Reply r = h.host.call("get_session");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, Json(nullptr));
}

TEST(SessionFile, InvalidUtf8IsAnIoError) {
  SessionHost h;
  write_bytes(h.file(), "{\"tabs\":\"\xff\"}");
  Reply r = h.host.call("get_session");
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error["code"], "IO_ERROR");
  EXPECT_TRUE(r.error["message"].get<std::string>().ends_with("stream did not contain valid UTF-8")) << r.error;
}

TEST(SessionFile, AConfigFolderThatCannotBeMadeIsTheOsError) {
  SessionHost h;
  // A file where the configuration folder should be makes the folder impossible to create.
  write_bytes(h.dir / "config", "x");
  for (const char* cmd : {"get_session", "set_session"}) {
    Reply r = h.host.call(cmd, {{"snapshot", kSnapshot}});
    ASSERT_FALSE(r.ok) << cmd;
    EXPECT_EQ(r.error["code"], "NOT_FOUND") << r.error;
    EXPECT_TRUE(r.error["message"].get<std::string>().ends_with("(os error 20)")) << r.error;
  }
}

// A child replaces the snapshot in a loop, alternating a large and a small one, and is killed
// at random moments: session.json always reads back as one whole snapshot.
TEST(SessionFile, KilledWriterAlwaysLeavesAWholeSnapshot) {
  TempDir dir;
  const std::string config = dir / "config";
  auto snapshot = [](char fill, std::size_t size) {
    Json tab = {{"path", "/w/a.md"}, {"title", "a.md"}, {"kind", "md"}, {"mode", "edit"}, {"cursorLine", 1},
                {"isDirty", true}, {"content", std::string(size, fill)}, {"savedContent", ""}};
    return Json{{"version", 1}, {"tabs", Json::array({tab})}, {"activeIndex", 0}};
  };
  const Json large = snapshot('A', 400 * 1024);
  const Json small = snapshot('B', 3 * 1024);
  std::mt19937 rng(20261215);
  std::uniform_int_distribution<int> delay_us(0, 30000);
  for (int round = 0; round < 30; ++round) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      TestHost child;
      child.app->config_dir_override = config;
      for (bool first = true;; first = !first)
        if (!child.call("set_session", {{"snapshot", first ? large : small}}).ok) ::_exit(1);
    }
    ::usleep(static_cast<useconds_t>(delay_us(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in round " << round;
    TestHost reader;
    reader.app->config_dir_override = config;
    testing::internal::CaptureStderr();
    Reply r = reader.call("get_session");
    std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(warnings, "") << "round " << round;
    // Killed before its first write completed, the child left nothing.
    ASSERT_TRUE(r.value.is_null() || r.value == large || r.value == small) << "round " << round;
  }
}
