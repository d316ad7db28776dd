/*
 * Runs the file commands by name with JSON arguments against a test host, then checks the reply
 * and what is left on disk. A Workspace pairs a host with a temporary folder it has authorised,
 * while tests about refusal use a bare TestHost. The encoding, mark and decode flags that
 * read_file answers go back into write_file_atomic, and the size, time and hash of either reply
 * become the `expect` of a later save. Failures come in two shapes: an object with code and
 * message from the command's own checks, and a plain string when an argument is missing or has the
 * wrong type.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/file_cmd.hpp"
#include "lib/paths/path_auth.hpp"
#include "services/search/siphash.hpp"
#include "test_support.hpp"
#include "unprivileged.hpp"

using namespace tovrin;
using tovrin::test::read_bytes;
using tovrin::test::keys;
using tovrin::test::Reply;
using tovrin::test::TempDir;
using tovrin::test::TestHost;
using tovrin::test::write_bytes;
namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name) { return read_bytes(std::string(TOVRIN_FIXTURES) + "/text/" + name); }

// Compared with the whole error object, so a wrong message fails a test as surely as a wrong code.
Json error_of(const std::string& code, const std::string& message) { return Json{{"code", code}, {"message", message}}; }

// Makes a mismatch readable where the bytes are not printable text or hold NULs. The loop takes
// unsigned char so that a byte above 0x7F stays two digits: "A\xE9" gives "41 E9 ".
std::string hex(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) out += fmt::format("{:02X} ", c);
  return out;
}

// A folder that the host has authorised.
struct Workspace {
  // The host and the folder belong to one Workspace, so an authorisation made in one test cannot
  // leak into another. The constructor body runs once both members exist, which allow_root needs.
  TestHost host;
  TempDir dir;
  Workspace() { allow_root(host.app->state.allowed_roots, dir.str()); }
  // Only joins the path; nothing is created on disk.
  std::string operator/(const std::string& name) const { return dir / name; }
  Reply call(const std::string& command, const Json& args) { return host.call(command, args); }
};

// The expected time, worked out apart from the code under test. The division drops the rest of a
// millisecond: 1,700,000,000 s and 123,999,999 ns give 1,700,000,000,123. The path must exist.
// Times before 1970 are not raised to zero here, so tests of such files compare with a literal 0
// instead.
std::int64_t stat_mtime_ms(const std::string& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

}  // namespace

TEST(ReadFile, AnswersTextFlagsAndMetadataInOrder) {
  Workspace w;
  write_bytes(w / "a.md", "# Title\n中文\n");
  // The extra "/./" shows whether the reply repeats the path as the caller spelled it or a tidied
  // form; it must be the caller's.
  std::string as_passed = w.dir.str() + "/./a.md";
  Reply r = w.call("read_file", {{"path", as_passed}});
  ASSERT_TRUE(r.ok) << r.error.dump();
  // A vector comparison, so the order of the keys counts as well as their names.
  EXPECT_EQ(keys(r.value), (std::vector<std::string>{"path", "content", "encoding", "hadBom", "isUtf8",
                                                     "hadDecodeErrors", "size", "mtimeMs", "hash"}));
  // Sixteen lower-case hex digits, padded with zeros on the left. This file has no mark, so
  // hashing its text is the same as hashing its bytes.
  EXPECT_EQ(r.value["hash"], fmt::format("{:016x}", siphash13("# Title\n中文\n")));
  EXPECT_EQ(r.value["path"], as_passed);
  EXPECT_EQ(r.value["content"], "# Title\n中文\n");
  EXPECT_EQ(r.value["encoding"], "utf-8");
  EXPECT_EQ(r.value["hadBom"], false);
  EXPECT_EQ(r.value["isUtf8"], true);
  EXPECT_EQ(r.value["hadDecodeErrors"], false);
  // Bytes, not characters: 8 for "# Title" and its newline, 6 for the two Chinese characters, 1
  // for the last newline.
  EXPECT_EQ(r.value["size"], 15);
  EXPECT_EQ(r.value["mtimeMs"], stat_mtime_ms(w / "a.md"));
}

// Read in its own encoding and saved unchanged, every fixture gives back its exact bytes.
TEST(ReadFile, FixturesSaveBackByteForByte) {
  // `encoding` is the exact label the reply must carry, including its case. `is_utf8` is false for
  // the UTF-16 files with a mark as well as for the legacy encodings.
  struct Case {
    std::string file, encoding;
    bool had_bom, is_utf8;
  };
  const Case cases[] = {
      {"gbk.txt", "GBK", false, false},
      {"gb18030.txt", "gb18030", false, false},  // four-byte sequences: GBK would refuse to save them
      {"big5.txt", "Big5", false, false},
      {"shift_jis.txt", "Shift_JIS", false, false},
      {"euc_kr.txt", "EUC-KR", false, false},
      {"windows_1251.txt", "windows-1251", false, false},
      {"windows_1252.txt", "windows-1252", false, false},
      {"utf16le_bom.txt", "utf-16le", true, false},
      {"utf16be_bom.txt", "utf-16be", true, false},
      {"utf16le_nobom.txt", "utf-8", false, true},  // ASCII in UTF-16 is valid UTF-8 with NULs
      {"utf16be_nobom.txt", "windows-1252", false, false},
  };
  Workspace w;
  for (const Case& c : cases) {
    const std::string original = fixture(c.file);
    // An empty file would survive the round trip without proving anything.
    ASSERT_FALSE(original.empty()) << c.file;
    std::string path = w / c.file;
    write_bytes(path, original);
    Reply read = w.call("read_file", {{"path", path}});
    ASSERT_TRUE(read.ok) << c.file << read.error.dump();
    EXPECT_EQ(read.value["encoding"], c.encoding) << c.file;
    EXPECT_EQ(read.value["hadBom"], c.had_bom) << c.file;
    EXPECT_EQ(read.value["isUtf8"], c.is_utf8) << c.file;
    EXPECT_EQ(read.value["hadDecodeErrors"], false) << c.file;

    // Without this, a save that wrote nothing would leave the original bytes in place and still
    // pass the last check.
    write_bytes(path, "replaced in between");
    // The flags are passed on exactly as read_file answered them, which is what a save in place
    // depends on. For a UTF-16 file with a mark, `keepBom` is what brings the two mark bytes back.
    Reply saved = w.call("write_file_atomic", {{"path", path},
                                               {"content", read.value["content"]},
                                               {"keepBom", read.value["hadBom"]},
                                               {"encoding", read.value["encoding"]},
                                               {"hadDecodeErrors", read.value["hadDecodeErrors"]}});
    ASSERT_TRUE(saved.ok) << c.file << saved.error.dump();
    EXPECT_EQ(hex(read_bytes(path)), hex(original)) << c.file;
  }
  // The real text came through, not just the same bytes.
  Reply gbk = w.call("read_file", {{"path", w / "gbk.txt"}});
  EXPECT_TRUE(gbk.value["content"].get<std::string>().starts_with("春眠不觉晓"));
  Reply sjis = w.call("read_file", {{"path", w / "shift_jis.txt"}});
  // The half-width katakana must stay half-width; folding them to full-width forms would change
  // the text.
  EXPECT_NE(sjis.value["content"].get<std::string>().find("半角カナ：ｱｲｳｴｵ"), std::string::npos);
}

TEST(ReadFile, MarkedUtf8WithBadBytesCannotBeSavedInPlace) {
  Workspace w;
  std::string path = w / "bad.md";
  const std::string original = fixture("utf8_bom_invalid.txt");
  write_bytes(path, original);
  Reply read = w.call("read_file", {{"path", path}});
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.value["encoding"], "utf-8-bom");
  EXPECT_EQ(read.value["isUtf8"], true);
  EXPECT_EQ(read.value["hadDecodeErrors"], true);
  // The stray byte and the cut sequence each become one U+FFFD, and the leading mark is not part
  // of the content.
  EXPECT_EQ(read.value["content"], "marked UTF-8, then a stray byte \xEF\xBF\xBD and a cut \xEF\xBF\xBD sequence\n");

  // The content now holds U+FFFD where the file had other bytes, so writing it back would destroy
  // them. `hadDecodeErrors` is what tells the host so, and the save has to be refused even though
  // UTF-8 can represent the text.
  Reply saved = w.call("write_file_atomic", {{"path", path},
                                             {"content", read.value["content"]},
                                             {"keepBom", true},
                                             {"encoding", "utf-8-bom"},
                                             {"hadDecodeErrors", true}});
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.error["code"], "ENCODING_ERROR");
  EXPECT_EQ(read_bytes(path), original);
}

TEST(ReadFile, LimitIsExactly8MiB) {
  Workspace w;
  std::string at_limit = w / "limit.txt";
  std::string over = w / "over.txt";
  // 8 * 1024 * 1024 = 8,388,608 bytes. The limit itself is still read; one byte more is refused.
  write_bytes(at_limit, std::string(8'388'608, 'a'));
  write_bytes(over, std::string(8'388'609, 'a'));
  Reply ok = w.call("read_file", {{"path", at_limit}});
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(ok.value["size"], 8'388'608);
  EXPECT_EQ(ok.value["content"].get<std::string>().size(), 8'388'608u);

  Reply refused = w.call("read_file", {{"path", over}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, error_of("UNSUPPORTED", "unsupported operation: 文件过大（超过 8388608 字节）：请用系统默认程序打开"));
}

// Folders, missing paths and FIFOs are "not found"; a FIFO must not block the worker.
TEST(ReadFile, OnlyRegularFilesAreRead) {
  Workspace w;
  // The folder and the pipe carry a text extension, so their kind must be what rules them out, not
  // their name.
  fs::create_directories(w / "folder.md");
  // Nobody opens the other end, so a plain blocking open for reading would wait here for ever.
  ASSERT_EQ(::mkfifo((w / "pipe.md").c_str(), 0644), 0);
  for (const std::string& path : {w / "folder.md", w / "missing.md", w / "pipe.md"}) {
    Reply r = w.call("read_file", {{"path", path}});
    EXPECT_EQ(r.error, error_of("NOT_FOUND", "path not found: 文件不存在: " + path));
  }
  write_bytes(w / "real.md", "through a link");
  // The check for a regular file applies to the target of a link, not to the link itself.
  fs::create_symlink(w / "real.md", w / "link.md");
  Reply linked = w.call("read_file", {{"path", w / "link.md"}});
  EXPECT_EQ(linked.value["content"], "through a link");
}

TEST(ReadFile, RefusesUnauthorisedPathsAndBadArguments) {
  TestHost h;
  TempDir dir;
  // The file exists, so the refusal below can only come from the missing authorisation.
  write_bytes(dir / "secret.md", "x");
  Reply denied = h.call("read_file", {{"path", dir / "secret.md"}});
  EXPECT_EQ(denied.error, error_of("PERMISSION_DENIED", "permission denied: 路径未授权（请先打开所在目录或工作区）: " +
                                                            (dir / "secret.md")));
  // Argument errors are plain strings that name the argument and the command, with no code, and
  // they come back although this host has authorised nothing.
  Reply missing = h.call("read_file", Json::object());
  EXPECT_EQ(missing.error, "invalid args `path` for command `read_file`: command read_file missing required key path");
  Reply mistyped = h.call("read_file", {{"path", 5}});
  EXPECT_EQ(mistyped.error, "invalid args `path` for command `read_file`: invalid type: integer `5`, expected a string");
}

TEST(ReadFile, UnreadableFileIsPermissionDenied) {
  TempDir dir;
  // Mode 0705 lets other users list and enter the folder, so the refusal below comes from the
  // file's own mode 0600.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
  std::string path = dir / "private.md";
  write_bytes(path, "root only");
  ::chmod(path.c_str(), 0600);
  // Root may read a file whatever its mode, so the read has to run as an ordinary user. The error
  // travels back as text and is therefore compared with dumped text.
  auto out = test::run_unprivileged([&] {
    TestHost h;
    // With the folder authorised, the host's own path check passes and the system's refusal is
    // what gets reported. Both share the code PERMISSION_DENIED; only the message tells them
    // apart.
    allow_root(h.app->state.allowed_roots, dir.str());
    return h.call("read_file", {{"path", path}}).error.dump();
  });
  if (!out) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(*out, error_of("PERMISSION_DENIED", "permission denied: Permission denied (os error 13)").dump());
}

TEST(FileStat, MtimeInWholeMillisecondsAndZeroBefore1970) {
  TempDir dir;
  std::string path = dir / "t.md";
  write_bytes(path, "x");
  // UTIME_OMIT leaves the access time alone. The 123,999,999 ns must be cut to 123 ms; rounding
  // would give 124.
  const timespec precise[2] = {{0, UTIME_OMIT}, {1'700'000'000, 123'999'999}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), precise, 0), 0);
  EXPECT_EQ(stat_path(path)->mtime_ms, 1'700'000'000'123);
  // One day before the epoch. The answer is 0 rather than -86,400,000.
  const timespec before_epoch[2] = {{0, UTIME_OMIT}, {-86'400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), before_epoch, 0), 0);
  EXPECT_EQ(stat_path(path)->mtime_ms, 0);
  // The error is the plain errno value, which lets callers choose their own message.
  EXPECT_EQ(stat_path(dir / "missing").error(), ENOENT);

  // The same old time seen through the commands: both must answer 0 as stat_path does.
  Workspace w;
  write_bytes(w / "old.md", "x");
  ASSERT_EQ(::utimensat(AT_FDCWD, (w / "old.md").c_str(), before_epoch, 0), 0);
  EXPECT_EQ(w.call("read_file", {{"path", w / "old.md"}}).value["mtimeMs"], 0);
  EXPECT_EQ(w.call("get_file_meta", {{"path", w / "old.md"}}).value["mtimeMs"], 0);
}

TEST(ProbeTextFile, TablesFirstThenTheFirst8KiB) {
  // `text` is the bare boolean that the command must answer.
  struct Case {
    std::string name, content;
    bool text;
  };
  // GBK text whose 8,192nd byte is the first byte of a two-byte character.
  const std::string gbk = fixture("gbk.txt");
  // The length is made odd, and the 48-byte pieces added below keep it odd, so in the added part
  // two-byte characters start at odd offsets. Offset 8191 is odd, so the first 8,192 bytes end
  // after half a character. This holds while the fixture itself ends before that offset.
  std::string cut_gbk = gbk.size() % 2 == 0 ? "x" + gbk : gbk;
  while (cut_gbk.size() < 9000) cut_gbk += gbk.substr(0, 48);  // 24 characters of two bytes each
  // 0x81 is the lowest lead byte in GBK; an ASCII byte here would mean that no character is cut.
  ASSERT_GE(static_cast<unsigned char>(cut_gbk[8191]), 0x81);
  // Where a name is found in a table, the content is chosen so that a sniff would say the
  // opposite: README holds a NUL yet is text, and x.dat is empty yet is not. Names outside the
  // tables are judged by content, where a NUL means binary unless a UTF-16 mark comes first.
  const Case cases[] = {
      {"x.dat", "", false},                           // binary table before any sniff
      {"x.sqlite", "plain text", false},              // in both tables: binary wins
      {"x.unknownext", "", true},                     // empty sniff
      {"README", std::string("\0\1", 2), true},       // special name
      {".gitignore", std::string("\0", 1), true},     // no extension, special name
      {"NOTES.MD", std::string("\0", 1), true},       // lower-cased before the lookup
      {"x.\xE2\x84\xAAsh", std::string("\0", 1), true},  // KELVIN SIGN lower-cases to k: "ksh"
      {"mystery", "plain words", true},
      {"mystery-nul", std::string("abc\0", 4), false},
      {"data.", "text after all", true},              // empty extension: sniffed
      {"data-nul.", std::string("\0", 1), false},
      {"marked.zzz", std::string("\xFF\xFE\x00\x00", 4), true},
      {"utf16.zzz", fixture("utf16le_nobom.txt"), false},
      {"gbk.zzz", fixture("gbk.txt"), true},           // the detector decodes it cleanly
      {"cut.zzz", cut_gbk, false},                     // a double-byte character cut at byte 8192
  };
  Workspace w;
  for (const Case& c : cases) {
    write_bytes(w / c.name, c.content);
    Reply r = w.call("probe_text_file", {{"path", w / c.name}});
    ASSERT_TRUE(r.ok) << c.name << r.error.dump();
    EXPECT_EQ(r.value, c.text) << c.name;
  }
}

TEST(ProbeTextFile, SizeFoldersAndSpecialFilesAreNotText) {
  Workspace w;
  write_bytes(w / "big.md", "");
  // Sets the length without writing the data, so a file of 9 MiB costs next to nothing to make.
  fs::resize_file(w / "big.md", 9u << 20);
  write_bytes(w / "limit.md", "");
  // Full of NULs and exactly at the limit, yet expected to be text: the extension decides and the
  // content is not sniffed.
  fs::resize_file(w / "limit.md", 8'388'608);
  fs::create_directories(w / "notes.md");
  ASSERT_EQ(::mkfifo((w / "pipe").c_str(), 0644), 0);  // would be sniffed if it were a file
  EXPECT_EQ(w.call("probe_text_file", {{"path", w / "big.md"}}).value, false);
  EXPECT_EQ(w.call("probe_text_file", {{"path", w / "limit.md"}}).value, true);
  EXPECT_EQ(w.call("probe_text_file", {{"path", w / "notes.md"}}).value, false);
  EXPECT_EQ(w.call("probe_text_file", {{"path", w / "pipe"}}).value, false);
  // A missing file is an ordinary "not text" here, whereas read_file answers NOT_FOUND for it.
  EXPECT_EQ(w.call("probe_text_file", {{"path", w / "missing.md"}}).value, false);

  // Lack of authorisation is still an error and not a plain false, even for a file that would
  // probe as text.
  TestHost outsider;
  Reply denied = outsider.call("probe_text_file", {{"path", w / "limit.md"}});
  EXPECT_EQ(denied.error["code"], "PERMISSION_DENIED");
}

TEST(GetFileMeta, SizeTimeFolderAndReadOnly) {
  Workspace w;
  write_bytes(w / "a.txt", "12345");
  Reply file = w.call("get_file_meta", {{"path", w / "a.txt"}});
  ASSERT_TRUE(file.ok);
  EXPECT_EQ(file.value, (Json{{"path", w / "a.txt"},
                              {"size", 5},
                              {"mtimeMs", stat_mtime_ms(w / "a.txt")},
                              {"isDir", false},
                              {"isReadonly", false}}));
  // Checks the order of the keys on its own account.
  EXPECT_EQ(keys(file.value), (std::vector<std::string>{"path", "size", "mtimeMs", "isDir", "isReadonly"}));

  ::chmod((w / "a.txt").c_str(), 0444);
  EXPECT_EQ(w.call("get_file_meta", {{"path", w / "a.txt"}}).value["isReadonly"], true);

  fs::create_directories(w / "sub");
  // A link to a folder is described by its target, so it counts as a folder too.
  fs::create_symlink(w / "sub", w / "sub-link");
  EXPECT_EQ(w.call("get_file_meta", {{"path", w / "sub"}}).value["isDir"], true);
  EXPECT_EQ(w.call("get_file_meta", {{"path", w / "sub-link"}}).value["isDir"], true);

  // The message is the system's own text, unlike the one read_file gives for a missing file.
  EXPECT_EQ(w.call("get_file_meta", {{"path", w / "missing"}}).error,
            error_of("NOT_FOUND", "path not found: No such file or directory (os error 2)"));
}

// What write_file_atomic writes for each set of arguments.
TEST(WriteFileAtomic, BytesFollowLabelAndMark) {
  struct Case {
    Json args;  // without path
    std::string bytes;
  };
  // `keepBom` adds a mark for UTF-8 and the UTF-16 labels and is ignored for GBK, while
  // "utf-8-bom" writes a mark even when it is false. Labels are matched without regard to case and
  // after trimming, including U+00A0 and U+3000. "latin1" means windows-1252, which is why the
  // euro sign becomes 0x80. U+1F600 is the pair D83D DE00, stored low byte first as 3D D8 00 DE.
  // Strings with NULs need their length given, or they would end at the first one.
  const Case cases[] = {
      {{{"content", "plain"}, {"keepBom", false}}, "plain"},
      {{{"content", "plain"}, {"keepBom", false}, {"encoding", nullptr}, {"hadDecodeErrors", nullptr}}, "plain"},
      {{{"content", "x"}, {"keepBom", true}, {"encoding", nullptr}}, "\xEF\xBB\xBFx"},
      {{{"content", "x"}, {"keepBom", false}, {"encoding", " UTF-8-BOM "}}, "\xEF\xBB\xBFx"},
      {{{"content", "x"}, {"keepBom", false}, {"encoding", "UTF8"}}, "x"},
      {{{"content", "x"}, {"keepBom", false}, {"encoding", ""}}, "x"},
      {{{"content", "A😀"}, {"keepBom", true}, {"encoding", "utf-16le"}}, std::string("\xFF\xFE\x41\x00\x3D\xD8\x00\xDE", 8)},
      {{{"content", "A"}, {"keepBom", false}, {"encoding", "utf-16be"}}, std::string("\x00\x41", 2)},
      {{{"content", "A"}, {"keepBom", true}, {"encoding", "unicode"}}, std::string("\xFF\xFE\x41\x00", 4)},
      {{{"content", "中文"}, {"keepBom", true}, {"encoding", "GBK"}}, "\xD6\xD0\xCE\xC4"},
      {{{"content", "中文"}, {"keepBom", false}, {"encoding", "\xC2\xA0gbk\xE3\x80\x80"}}, "\xD6\xD0\xCE\xC4"},
      {{{"content", "café €"}, {"keepBom", false}, {"encoding", "latin1"}}, "caf\xE9 \x80"},
      {{{"content", "x"}, {"keepBom", true}, {"encoding", "unicode-1-1-utf-8"}}, "x"},
      {{{"content", "ｱｲ\r\n"}, {"keepBom", false}, {"encoding", "Shift_JIS"}}, "\xB1\xB2\r\n"},
  };
  Workspace w;
  for (const Case& c : cases) {
    Json args = c.args;
    // The cases share one file, so each save also replaces the bytes of the one before.
    args["path"] = w / "doc.txt";
    Reply r = w.call("write_file_atomic", args);
    ASSERT_TRUE(r.ok) << c.args.dump() << r.error.dump();
    EXPECT_EQ(hex(read_bytes(w / "doc.txt")), hex(c.bytes)) << c.args.dump();
  }
}

TEST(WriteFileAtomic, RefusalsLeaveTheFileUntouched) {
  struct Case {
    Json args;
    std::string message;
  };
  // The first case has an unknown label as well as decode errors and must report the decode
  // errors, which fixes the order of the two checks. The second shows that the label is quoted as
  // given, spaces and capitals included. The last two can be encoded but read back as different
  // text, so encoding without an error is not enough to allow a save.
  const Case cases[] = {
      {{{"content", "x"}, {"keepBom", false}, {"encoding", "klingon"}, {"hadDecodeErrors", true}},
       "encoding error: 原文件包含当前编码无法解码的字节，就地保存会丢失内容；请另存为 UTF-8"},
      {{{"content", "x"}, {"keepBom", false}, {"encoding", " Klingon "}},
       "encoding error: 无法识别的文件编码  Klingon ，请另存为 UTF-8"},
      {{{"content", "表情😀"}, {"keepBom", false}, {"encoding", "gbk"}},
       "encoding error: 当前编码 GBK 无法表示正文中的部分字符（GBK 不含 GB18030 的四字节字符），请另存为 UTF-8"},
      {{{"content", "Ǆ"}, {"keepBom", false}, {"encoding", "windows-1251"}},
       "encoding error: 当前编码 windows-1251 无法表示正文中的部分字符（例如表情符号），请另存为 UTF-8"},
      // YEN SIGN is written as 0x5C, which reads back as a backslash.
      {{{"content", "¥100"}, {"keepBom", false}, {"encoding", "shift_jis"}},
       "encoding error: 按 Shift_JIS 回写会改变正文，已中止保存；请另存为 UTF-8"},
      // The replacement encoding writes UTF-8 but reads every byte string as one U+FFFD.
      {{{"content", "x"}, {"keepBom", false}, {"encoding", "iso-2022-kr"}},
       "encoding error: 按 replacement 回写会改变正文，已中止保存；请另存为 UTF-8"},
  };
  Workspace w;
  // Written once for the whole table, so a refusal that still touched the file shows up at once.
  write_bytes(w / "doc.txt", "old");
  for (const Case& c : cases) {
    Json args = c.args;
    args["path"] = w / "doc.txt";
    Reply r = w.call("write_file_atomic", args);
    EXPECT_EQ(r.error, error_of("ENCODING_ERROR", c.message)) << c.args.dump();
    EXPECT_EQ(read_bytes(w / "doc.txt"), "old");
  }
}

TEST(WriteFileAtomic, AnswersSizeAndTimeAndNeedsAuthorisation) {
  Workspace w;
  Reply r = w.call("write_file_atomic", {{"path", w / "doc.md"}, {"content", "中文"}, {"keepBom", true}});
  ASSERT_TRUE(r.ok) << r.error.dump();
  // 3 bytes of mark and 6 of text make 9. The hash covers the mark as well, because it describes
  // the file's bytes and not the content passed in.
  EXPECT_EQ(r.value, (Json{{"path", w / "doc.md"},
                           {"size", 9},
                           {"mtimeMs", stat_mtime_ms(w / "doc.md")},
                           {"hash", fmt::format("{:016x}", siphash13("\xEF\xBB\xBF中文"))}}));

  TestHost outsider;
  Reply denied = outsider.call("write_file_atomic", {{"path", w / "other.md"}, {"content", "x"}, {"keepBom", false}});
  EXPECT_EQ(denied.error["code"], "PERMISSION_DENIED");
  // The check comes before the write, so a refused save leaves no empty file behind.
  EXPECT_FALSE(fs::exists(w / "other.md"));

  // `keepBom` has no default, unlike `encoding`, which may be left out.
  Reply no_bom_flag = w.call("write_file_atomic", {{"path", w / "x.md"}, {"content", "x"}});
  EXPECT_EQ(no_bom_flag.error,
            "invalid args `keepBom` for command `write_file_atomic`: command write_file_atomic missing required key keepBom");

  // The folder stays writable, so the system would allow a new file to be renamed over this one.
  // The file's own read-only mode has to stop the save.
  write_bytes(w / "locked.md", "old");
  ::chmod((w / "locked.md").c_str(), 0444);
  Reply locked = w.call("write_file_atomic", {{"path", w / "locked.md"}, {"content", "new"}, {"keepBom", false}});
  EXPECT_EQ(locked.error, error_of("IO_ERROR", "io error: 原子写落盘失败: Permission denied (os error 13)"));
  EXPECT_EQ(read_bytes(w / "locked.md"), "old");
}

TEST(SaveTextAt, RefusesRelativePathsAndFolders) {
  // No folder is authorised, yet the answers below are INVALID_ARG: this command checks the form
  // of the path and does not ask for authorisation first.
  TestHost h;
  TempDir dir;
  EXPECT_EQ(h.call("save_text_at", {{"path", "notes.md"}, {"content", "x"}}).error,
            error_of("INVALID_ARG", "invalid argument: 请输入完整路径"));
  EXPECT_EQ(h.call("save_text_at", {{"path", dir.str()}, {"content", "x"}}).error,
            error_of("INVALID_ARG", "invalid argument: 目标是一个文件夹"));
  // A relative path would have landed in the working directory of the test process.
  EXPECT_FALSE(fs::exists("notes.md"));
}

TEST(SaveTextAt, WritesUtf8AndAuthorisesAnExistingParent) {
  TestHost h;
  TempDir dir;
  std::string path = dir / "saved.md";
  Reply r = h.call("save_text_at", {{"path", path}, {"content", "\xEF\xBB\xBF中文"}});
  ASSERT_TRUE(r.ok) << r.error.dump();
  EXPECT_EQ(r.value, (Json{{"path", path},
                           {"size", 9},
                           {"mtimeMs", stat_mtime_ms(path)},
                           {"hash", fmt::format("{:016x}", siphash13("\xEF\xBB\xBF中文"))}}));
  EXPECT_EQ(read_bytes(path), "\xEF\xBB\xBF中文");  // the text as given, no mark added
  // The host started without this folder, so the read succeeds only because the save authorised
  // it.
  EXPECT_TRUE(h.call("read_file", {{"path", path}}).ok);

  // A folder that does not exist yet is created, but authorising it found nothing to add.
  TempDir other;
  std::string fresh = other / "made/here/b.md";
  // A new host, so that nothing authorised by the first save can help the read below.
  TestHost h2;
  Reply made = h2.call("save_text_at", {{"path", fresh}, {"content", "x"}});
  ASSERT_TRUE(made.ok) << made.error.dump();
  EXPECT_EQ(read_bytes(fresh), "x");
  // The save itself went through; only later commands on the new folder are refused.
  EXPECT_EQ(h2.call("read_file", {{"path", fresh}}).error["code"], "PERMISSION_DENIED");
}

TEST(SaveTextAt, AuthorisesEvenWhenTheWriteFails) {
  TestHost h;
  TempDir dir;
  std::string path = dir / "locked.md";
  write_bytes(path, "old");
  ::chmod(path.c_str(), 0444);
  Reply r = h.call("save_text_at", {{"path", path}, {"content", "new"}});
  EXPECT_EQ(r.error["code"], "IO_ERROR");
  EXPECT_EQ(read_bytes(path), "old");
  // The read is allowed, so the folder was authorised although the save failed.
  EXPECT_EQ(h.call("read_file", {{"path", path}}).value["content"], "old");
}

// A write that fails removes the folders it made for itself, and only those.
TEST(SaveTextAt, AFailedWriteRemovesOnlyTheFoldersItMade) {
  TestHost h;
  TempDir dir;
  write_bytes(dir / "kept/other.md", "o");
  // The folders can be made, but the name is too long for the file system.
  std::string path = dir / ("kept/new/deeper/" + std::string(300, 'n') + ".md");
  // The name has 303 bytes, and common Linux file systems stop at 255. The failure therefore comes
  // after kept/new/deeper could be made.
  Reply r = h.call("save_text_at", {{"path", path}, {"content", "x"}});
  EXPECT_EQ(r.error["code"], "IO_ERROR") << r.error;
  EXPECT_FALSE(fs::exists(dir / "kept/new"));
  EXPECT_EQ(read_bytes(dir / "kept/other.md"), "o");
  // Listing the folder would also reveal a temporary file left behind by the failed write.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir / "kept")) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"other.md"});
}

// A save in place names what it last read or wrote of the file (`expect`); the host compares
// that with the file under the same open as the write, and a file changed since is left as it
// is with a conflict.
// The cases the page tests' fake host runs too, so that its copy of this comparison cannot drift.
TEST(WriteFileAtomic, ExpectDecidesTheSharedSaveConflictCases) {
  const Json table = Json::parse(tovrin::test::page_source("testing/saveConflictCases.json"));
  // An empty table would let the test pass without checking anything.
  ASSERT_FALSE(table.at("cases").empty());
  for (const Json& c : table.at("cases")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    Workspace w;
    const std::string path = w / "doc.md";
    // Splits milliseconds into seconds and nanoseconds: 1,700,000,000,123 becomes 1,700,000,000 s
    // and 123,000,000 ns. A failed ASSERT leaves only the lambda, not the test.
    auto set_mtime = [&](std::int64_t ms) {
      struct timespec times[2] = {{0, UTIME_OMIT}, {ms / 1000, (ms % 1000) * 1'000'000}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    // Cut to a whole second before the hour is taken off, so the time has no millisecond part and
    // lies well in the past.
    const std::int64_t hour_ago = (std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch()).count() - 3600) * 1000;
    write_bytes(path, c.at("seen").get<std::string>());
    set_mtime(hour_ago);
    Reply read = w.call("read_file", {{"path", path}});
    ASSERT_TRUE(read.ok) << read.error;
    write_bytes(path, c.at("onDisk").get<std::string>());
    // Has to follow the write, which moves the time to now. "same" puts back the time that was
    // read; otherwise the file looks one second newer.
    set_mtime(c.at("time") == "same" ? hour_ago : hour_ago + 1000);
    Json expect{{"size", read.value["size"]}, {"mtimeMs", read.value["mtimeMs"]}};
    // The hash is optional in `expect`; without it, the host has only size and time to go by.
    if (c.at("hash").get<bool>()) expect["hash"] = read.value["hash"];
    Reply save = w.call("write_file_atomic", {{"path", path}, {"content", "saved"}, {"keepBom", false}, {"expect", expect}});
    if (c.at("saves").get<bool>()) {
      EXPECT_TRUE(save.ok) << save.error;
      EXPECT_EQ(read_bytes(path), "saved");
    } else {
      EXPECT_EQ(save.error["code"], "CONFLICT") << save.error;
      EXPECT_EQ(read_bytes(path), c.at("onDisk").get<std::string>());
    }
  }
}

TEST(WriteFileAtomic, ExpectKeepsAnOutsideChangeAndAnswersAConflict) {
  Workspace w;
  write_bytes(w / "doc.md", "mine");
  Reply read = w.call("read_file", {{"path", w / "doc.md"}});
  ASSERT_TRUE(read.ok) << read.error;
  // The replies of read_file and write_file_atomic use the same names for these fields, so either
  // can supply the next `expect`.
  auto seen = [&](const Json& answer) {
    return Json{{"size", answer["size"]}, {"mtimeMs", answer["mtimeMs"]}, {"hash", answer["hash"]}};
  };
  auto save = [&](const std::string& text, Json expect) {
    return w.call("write_file_atomic", {{"path", w / "doc.md"}, {"content", text}, {"keepBom", false}, {"expect", expect}});
  };
  Reply first = save("mine 2", seen(read.value));
  ASSERT_TRUE(first.ok) << first.error;

  auto set_mtime = [&](std::int64_t ms) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {ms / 1000, (ms % 1000) * 1'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (w / "doc.md").c_str(), times, 0), 0);
  };
  // Kept so that the file can be put back exactly as the first save left it.
  const std::int64_t saved_at = first.value["mtimeMs"].get<std::int64_t>();
  // The time the outside edit leaves on the file, which the page also saw last.
  enum class Clock { Moved, SameRecent, SameLongAgo };
  struct Case {
    const char* name;
    // "ther 2" has 6 bytes, the same as "mine 2", so the size gives nothing away in the cases that
    // use it.
    std::string outside;  // written by another program after the application's save
    Clock clock;
  } cases[] = {
      {"another size", "theirs, longer", Clock::Moved},
      {"the same size, another time", "ther 2", Clock::Moved},
      {"the same size and time, other bytes", "ther 2", Clock::SameRecent},
      // A clock of whole seconds (vfat, exFAT): the edit keeps the time of a save long past.
      {"the same size and an old time, other bytes", "ther 2", Clock::SameLongAgo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json expect = seen(first.value);
    write_bytes(w / "doc.md", c.outside);
    // In the two Same cases the file and `expect` get one common time, which leaves the hash as
    // the only difference. For SameLongAgo, a now of 1,700,000,000,123 becomes 1,699,996,400,000:
    // a whole second, one hour back.
    if (c.clock != Clock::Moved) {
      std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
      std::int64_t at = c.clock == Clock::SameRecent ? now : (now / 1000 - 3600) * 1000;
      set_mtime(at);
      expect["mtimeMs"] = at;
    }
    Reply conflict = save("mine 3", expect);
    ASSERT_FALSE(conflict.ok);
    EXPECT_EQ(conflict.error["code"], "CONFLICT");
    EXPECT_EQ(read_bytes(w / "doc.md"), c.outside);
    // Restores the content first and then the time, since the write moves the time. The next case
    // then starts from the state that first.value describes.
    write_bytes(w / "doc.md", "mine 2");
    set_mtime(saved_at);
  }

  // Unchanged since the save (or only touched): written, and the answer is what to expect next.
  ::utimensat(AT_FDCWD, (w / "doc.md").c_str(), nullptr, 0);
  // The touch has moved the time, but size and hash still match, so this is no conflict.
  Reply again = save("mine 3", seen(first.value));
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(read_bytes(w / "doc.md"), "mine 3");
  EXPECT_TRUE(save("mine 4", seen(again.value)).ok);
  // A file that is gone has nothing to lose.
  fs::remove(w / "doc.md");
  // `expect` still describes the removed file; the save creates it anew instead of answering a
  // conflict.
  EXPECT_TRUE(save("mine 5", seen(again.value)).ok);
  EXPECT_EQ(read_bytes(w / "doc.md"), "mine 5");
  // `size` alone is not enough. An incomplete `expect` is an argument error and does not fall back
  // to a save without a comparison.
  EXPECT_EQ(save("x", Json{{"size", 1}}).error,
            "invalid args `expect` for command `write_file_atomic`: missing field `mtimeMs`");
}
