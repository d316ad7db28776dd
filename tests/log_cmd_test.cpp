/*
 * Drives the log_renderer_error command and compares the log file byte for byte with what the
 * entries should be. LogHost gives the tests a host whose configuration folder is temporary, so
 * the log and its previous generation start out absent. The tests cover the layout of entries,
 * cutting and escaping, hiding of the home folder, rotation, simultaneous reports and files that
 * cannot be written. redact_home is also called directly, with a made-up home folder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "commands/log_cmd.hpp"
#include "platform/folders.hpp"
#include "services/logs/log_text.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::read_bytes;
using tovrin::test::Reply;
using tovrin::test::TempDir;
using tovrin::test::TestHost;
using tovrin::test::write_bytes;

namespace {

// The folder is declared before the host, so it is destroyed after it and still exists while the
// host shuts down.
struct LogHost {
  TempDir dir;
  TestHost host;
  LogHost() { host.app->config_dir_override = dir / "config"; }
  std::string log() const { return dir / "config/logs/renderer.log"; }
  std::string previous() const { return dir / "config/logs/renderer.1.log"; }
  // Fills in a level and a time stamp unless the test gives them, so entries begin with "[T]
  // error: " by default. Tests about absent arguments call the host directly.
  Reply report(Json args) {
    if (!args.contains("level")) args["level"] = "error";
    if (!args.contains("ts")) args["ts"] = "T";
    return host.call("log_renderer_error", args);
  }
};

}  // namespace

TEST(RendererLog, EntriesAsWritten) {
  const std::string three_byte = "中";  // E4 B8 AD
  struct Case {
    const char* name;
    Json args;
    std::string expected;
  };
  // A CRLF counts as one break. The limits are in bytes: 8191 letters and a three-byte character
  // make 8194, so the whole character goes and 8191 remain. Cutting comes before breaks are
  // written as \n: of 8191 letters and two breaks one break survives, and its two-character form
  // makes the message 8193 bytes long.
  const std::vector<Case> cases = {
      {"line breaks of the message", {{"message", "a\r\nb"}}, "[T] error: a \\nb\n"},
      {"stack split into lines", {{"message", "m"}, {"stack", "x\r\ny\n"}}, "[T] error: m\n    x\n    y\n"},
      {"empty stack lines in between count", {{"message", "m"}, {"stack", "a\n\nb"}}, "[T] error: m\n    a\n    \n    b\n"},
      {"context", {{"message", "m"}, {"stack", ""}, {"context", "vue:\nsetup"}}, "[T] error: m\n    context: vue:\\nsetup\n"},
      {"null fields are none", {{"message", "m"}, {"stack", nullptr}, {"context", nullptr}}, "[T] error: m\n"},
      {"a forged level stays on its line", {{"message", "m"}, {"level", "x\n[T] error: forged"}},
       "[T] x\\n[T] error: forged: m\n"},
      {"level and time stamp are cut", {{"message", "m"}, {"level", std::string(100, 'L')}, {"ts", std::string(100, '9')}},
       "[" + std::string(64, '9') + "] " + std::string(64, 'L') + ": m\n"},
      {"message cut to 8192 bytes", {{"message", std::string(10000, 'a')}}, "[T] error: " + std::string(8192, 'a') + "\n"},
      {"cut before a character across the limit", {{"message", std::string(8191, 'a') + three_byte}},
       "[T] error: " + std::string(8191, 'a') + "\n"},
      {"cut before the line-break treatment", {{"message", std::string(8191, 'a') + "\n\n"}},
       "[T] error: " + std::string(8191, 'a') + "\\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case, so the file holds that case's entry alone.
    LogHost h;
    Reply r = h.report(c.args);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, Json(nullptr));
    EXPECT_EQ(read_bytes(h.log()), c.expected);
  }
}

// Control and bidirectional characters from the page are written as escapes; text is kept.
TEST(RendererLog, ControlAndBidiCharactersAreEscaped) {
  LogHost h;
  // The NUL is added as a string of its own because a literal converted to std::string ends at the
  // first one. U+0085 takes two bytes in UTF-8 yet is escaped as one character, and the tab is
  // escaped as well.
  const std::string message = std::string("a\x1b[2Jb") + std::string(1, '\0') + "c\tr\u202Eevil\u2066\x7f\u0085中";
  ASSERT_TRUE(h.report({{"message", message}, {"stack", "s\x07t"}}).ok);
  EXPECT_EQ(read_bytes(h.log()),
            "[T] error: a\\u{1b}[2Jb\\u{0}c\\u{9}r\\u{202e}evil\\u{2066}\\u{7f}\\u{85}中\n    s\\u{7}t\n");
}

TEST(RendererLog, StackKeepsFortyLinesAndTheTimeDefaultsToNow) {
  LogHost h;
  std::string stack;
  for (int i = 0; i < 100; i++) stack += "at f" + std::to_string(i) + "\n";
  // Sent without ts and past report(), which would have supplied one.
  Json args = {{"level", "error"}, {"message", "m"}, {"stack", stack}};
  ASSERT_TRUE(h.host.call("log_renderer_error", args).ok);
  std::string text = read_bytes(h.log());
  EXPECT_NE(text.find("    at f39\n"), std::string::npos);
  EXPECT_EQ(text.find("at f40"), std::string::npos);
  // One line for the message and forty for the stack, at f0 to at f39.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 41);
  // Without a time stamp: milliseconds since 1970, as digits.
  ASSERT_EQ(text[0], '[');
  std::string ts = text.substr(1, text.find(']') - 1);
  // Milliseconds since 1970 have 13 digits from 2001 until 2286.
  EXPECT_EQ(ts.size(), 13u) << ts;
  EXPECT_EQ(ts.find_first_not_of("0123456789"), std::string::npos) << ts;
}

TEST(RendererLog, HomeFolderHiddenInMessageAndContextOnly) {
  auto home = platform::home_dir();
  // A home of "/" alone is never redacted, so the test needs a longer one.
  ASSERT_TRUE(home && home->size() > 1);
  std::string upper = *home;
  // The upper-case copy shows that the home folder is matched without regard to case. The cast
  // matters because toupper is undefined for negative char values.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  LogHost h;
  ASSERT_TRUE(h.report({{"message", upper + "/x.md"}, {"stack", *home + "/y.js"}, {"context", "at " + *home}}).ok);
  EXPECT_EQ(read_bytes(h.log()), "[T] error: ~/x.md\n    " + *home + "/y.js\n    context: at ~\n");
}

TEST(RendererLogText, HomeRedactionStopsAtNameBoundaries) {
  const std::optional<std::string> home = "/home/me";
  struct Case {
    const char* text;
    const char* expected;
  };
  // A match counts only where the folder name ends: "/home/meg" and "/home/me.old" go on, while a
  // slash, a quote, a space or the end of the text closes it. Scanning resumes right after a
  // match, so "/home/me/home/me/x" becomes "~~/x".
  for (const Case& c : std::vector<Case>{
           {"/home/me/x.md", "~/x.md"},
           {"/HOME/Me/x.md and /home/me", "~/x.md and ~"},
           {"/home/meg/x.md", "/home/meg/x.md"},
           {"/home/me.old/x", "/home/me.old/x"},
           {"'/home/me': gone", "'~': gone"},
           {"/home/me/home/me/x", "~~/x"},
       }) {
    EXPECT_EQ(redact_home(c.text, home), c.expected) << c.text;
  }
  // A slash at the end of the home folder is ignored; otherwise the result would lose the slash
  // after "~".
  EXPECT_EQ(redact_home("/home/me/x", "/home/me/"), "~/x");
  EXPECT_EQ(redact_home("/a/b", "/"), "/a/b");
  EXPECT_EQ(redact_home("/a/b", std::nullopt), "/a/b");
}

TEST(RendererLog, RotatesOnlyAboveTheLimit) {
  // The limit itself and one byte more: the size before writing decides, so a log exactly at the
  // limit still takes the new entry and ends up larger.
  for (std::uint64_t size : {kRendererLogLimit, kRendererLogLimit + 1}) {
    SCOPED_TRACE(size);
    LogHost h;
    std::filesystem::create_directories(h.dir / "config/logs");
    write_bytes(h.log(), std::string(size, 'o'));
    write_bytes(h.previous(), "older");
    ASSERT_TRUE(h.report({{"message", "new"}}).ok);
    if (size == kRendererLogLimit) {
      EXPECT_EQ(std::filesystem::file_size(h.log()), size + std::string("[T] error: new\n").size());
      EXPECT_EQ(read_bytes(h.previous()), "older");
    } else {
      EXPECT_EQ(read_bytes(h.log()), "[T] error: new\n");
      // The full log has replaced the "older" generation; only one is kept.
      EXPECT_EQ(std::filesystem::file_size(h.previous()), size);
    }
  }
}

// Many reports at once on a full log: one rotation, the previous generation is the full log,
// and every entry is whole.
TEST(RendererLog, ConcurrentReportsRotateOnceAndKeepEntriesWhole) {
  LogHost h;
  std::filesystem::create_directories(h.dir / "config/logs");
  const std::string full(kRendererLogLimit + 1, 'o');
  write_bytes(h.log(), full);
  // Below the 8192-byte cut, so the entries must come back with this exact text.
  const std::string body(6000, 'b');
  std::vector<std::shared_ptr<tovrin::test::PendingCall>> calls;
  for (int i = 0; i < 16; i++)
    calls.push_back(h.host.start("log_renderer_error", {{"level", "error"}, {"message", body}, {"ts", std::to_string(i)}}));
  for (auto& call : calls) ASSERT_TRUE(h.host.wait(call).ok);
  // A second rotation would have put newer entries here in place of the full log.
  EXPECT_EQ(read_bytes(h.previous()), full);
  std::string text = read_bytes(h.log());
  std::size_t entries = 0;
  for (std::size_t at = 0; at < text.size(); entries++) {
    std::size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    std::string line = text.substr(at, end - at);
    // Skips the nine characters of "] error: ". Two entries mixed together would break this
    // comparison or the count of 16; the order of arrival is left open.
    EXPECT_EQ(line.substr(line.find("] error: ") + 9), body);
    at = end + 1;
  }
  EXPECT_EQ(entries, 16u);
}

// Something other than a regular file planted at the log's name is refused at once and never
// written through; the next report and other commands are answered as usual.
TEST(RendererLog, APlantedFifoOrLinkIsRefusedWithoutBlocking) {
  LogHost h;
  std::filesystem::create_directories(h.dir / "config/logs");
  ASSERT_EQ(::mkfifo(h.log().c_str(), 0600), 0);
  // Should the report block on the FIFO, a reader opened after 20 s releases it, and the test
  // fails instead of hanging.
  std::atomic<bool> answered{false}, released{false};
  std::thread rescue([&] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answered && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (answered) return;
    released = true;
    // A non-blocking open for reading returns at once even without a writer, and gives a writer
    // stuck in open the reader it waits for. It stays open until the report has answered.
    int reader = ::open(h.log().c_str(), O_RDONLY | O_NONBLOCK);
    while (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(reader);
  });
  Reply fifo = h.report({{"message", "m"}});
  // Set before the join, as the rescue thread watches this flag and would otherwise wait out its
  // 20 seconds.
  answered = true;
  rescue.join();
  EXPECT_FALSE(released) << "the report blocked on the FIFO";
  ASSERT_FALSE(fifo.ok);
  EXPECT_EQ(fifo.error["code"], "IO_ERROR") << fifo.error;

  std::filesystem::remove(h.log());
  write_bytes(h.dir / "outside.txt", "keep");
  // The target is an ordinary writable file, so it is the link itself that has to be refused.
  std::filesystem::create_symlink(h.dir / "outside.txt", h.log());
  EXPECT_FALSE(h.report({{"message", "m"}}).ok);
  EXPECT_EQ(read_bytes(h.dir / "outside.txt"), "keep");

  std::filesystem::remove(h.log());
  // With the link gone the log is made anew, and holds nothing from the two refused reports.
  EXPECT_TRUE(h.report({{"message", "m"}}).ok);
  EXPECT_EQ(read_bytes(h.log()), "[T] error: m\n");
}

TEST(RendererLog, Failures) {
  {
    LogHost h;
    // Arguments that do not fit the command give a plain string as the error, unlike failures
    // inside the command, which carry a code and a message.
    Reply missing = h.host.call("log_renderer_error", {{"level", "error"}});
    ASSERT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "invalid args `message` for command `log_renderer_error`: command log_renderer_error missing required key message");
  }
  {
    // The logs folder cannot be made: a file stands where it would be (ENOTDIR).
    LogHost h;
    std::filesystem::create_directories(h.dir / "config");
    write_bytes(h.dir / "config/logs", "x");
    Reply r = h.report({{"message", "m"}});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error["code"], "NOT_FOUND");
    EXPECT_NE(r.error["message"].get<std::string>().find("(os error 20)"), std::string::npos) << r.error;
  }
}
