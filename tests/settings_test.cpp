/*
 * Checks how settings travel between settings.json, the host's own structure and the JSON the page
 * receives. Many of the tests build a fresh host with its configuration folder inside a temporary
 * directory, send set_settings or get_settings, and compare the reply with the bytes on disk;
 * others call the text reader or the start-up loader directly. One hand-written default document
 * is the expected text for both the writer and the reply. The last test parses the page's own
 * source and compares its defaults with the host's, so a field added on one side alone fails here.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "services/settings/app_settings.hpp"
#include "commands/settings_cmd.hpp"
#include "services/settings/settings_file.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::Reply;
using tovrin::test::TempDir;
using tovrin::test::TestHost;

namespace {

// Members are destroyed in reverse order, so the host is gone before the destructor of the
// directory it writes to runs. The constructor only points the host at a config path; a test that
// needs a file there plants it before its first call.
struct SettingsHost {
  TempDir dir;
  TestHost host;
  SettingsHost() { host.app->config_dir_override = dir / "config"; }
  std::string file() const { return dir / "config/settings.json"; }
};

// The default file, written out by hand from the field table.
const char* kDefaultFile = R"({
  "theme": "light",
  "themeMode": "",
  "themePaletteLight": "paper",
  "themePaletteDark": "graphite",
  "fontSize": 13.0,
  "fontFamily": "",
  "editorMode": "split",
  "autoSave": false,
  "autoSaveDelayMs": 800,
  "lastWorkspace": null,
  "recentWorkspaces": [],
  "recentFiles": [],
  "language": "zh-CN",
  "previewTheme": "default",
  "readLayout": "medium",
  "modeBarPosition": "center",
  "scrollSync": true,
  "wordWrap": true,
  "codeLineWrap": false,
  "showToolbar": true,
  "focusMode": false,
  "showLineNumbers": false,
  "siblingNav": true,
  "dialogCloseOnMask": false,
  "outlineStyle": "fresh",
  "editorEngine": "markdown",
  "welcomeLayout": "auto",
  "wordFontZh": "等线",
  "wordFontEn": "Calibri",
  "wordFontSize": 11,
  "wordExportEngine": "builtin",
  "wordImportFidelity": "semantic",
  "exportPadding": 2,
  "previewBarMode": "auto",
  "previewBarX": 0.5,
  "previewBarBottom": 8.0,
  "backTopEnabled": true,
  "backTopMode": "auto",
  "fileTreeShowSize": false,
  "fileTreeShowMtime": false,
  "fileTreeSort": "name-asc",
  "fileTreeRememberWidth": true,
  "fileTreeWidth": 260.0,
  "welcomeRailWidth": 208.0,
  "petEnabled": true,
  "petTipsLevel": "normal",
  "petTipsSeen": []
})";

}  // namespace

// An empty object is a complete argument, since every field left out takes its default. The
// expected text ends at the closing brace, so even a trailing newline in the written file would
// fail the comparison.
TEST(SettingsFile, DefaultsAreWrittenByteForByte) {
  SettingsHost h;
  Reply r = h.host.call("set_settings", {{"settings", Json::object()}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, Json(nullptr));
  EXPECT_EQ(tovrin::test::read_bytes(h.file()), kDefaultFile);
}

// The reply is dumped with an indent of 2 and held against the same text as the written file, so
// key order and number forms (13.0 against 11) are checked on the reading path too.
TEST(SettingsFile, MissingFileAnswersDefaultsAndCreatesNothing) {
  SettingsHost h;
  Reply r = h.host.call("get_settings");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.dump(2), kDefaultFile);
  EXPECT_FALSE(std::filesystem::exists(h.file()));
}

// The accepted rows show what the reader tolerates: unknown fields are skipped, an array fills the
// fields by position (its second entry is themeMode), and an out-of-range 99 is kept, because
// correction happens on writing. The refused rows show what it does not: 800.0 and 8e2 for a
// whole-number field although both equal 800, 4294967296 because it is one past the largest
// unsigned 32-bit value, a known key given twice, text after the document, and a leading byte
// order mark.
TEST(SettingsFile, ReaderAcceptsAndRejects) {
  struct Case {
    std::string text;
    bool accepted;
    std::string check;  // a field to compare when accepted: "key=json"
  } cases[] = {
      {"{}", true, "theme=\"light\""},
      {R"({"theme": "dark"})", true, "theme=\"dark\""},
      {R"({"lastWorkspace": null, "noSuchField": {"x": [1, 2]}})", true, "lastWorkspace=null"},
      {R"({"exportPadding": 99})", true, "exportPadding=99"},
      {R"({"fontSize": 14})", true, "fontSize=14.0"},
      {R"(["dark", "system"])", true, "themeMode=\"system\""},
      {R"({"recentFiles": [["/a.md", -5], {"path": "/b.md", "openedAtMs": 7, "x": 1}]})", true,
       R"(recentFiles=[{"path":"/a.md","openedAtMs":-5},{"path":"/b.md","openedAtMs":7}])"},
      {" \t\r\n{}\n ", true, "theme=\"light\""},
      {R"({"fontSize": "13"})", false, ""},
      {R"({"recentFiles": null})", false, ""},
      {R"({"theme": null})", false, ""},
      {R"({"autoSaveDelayMs": 800.0})", false, ""},
      {R"({"autoSaveDelayMs": 8e2})", false, ""},
      {R"({"autoSaveDelayMs": -1})", false, ""},
      {R"({"autoSaveDelayMs": 4294967296})", false, ""},
      {R"({"theme": "dark", "theme": "light"})", false, ""},
      {R"({"recentFiles": [{"path": "/a", "path": "/b", "openedAtMs": 1}]})", false, ""},
      {R"({"recentFiles": [{"path": "/a", "openedAtMs": 1.5}]})", false, ""},
      {R"({"recentFiles": [{"path": "/a"}]})", false, ""},
      {R"({"petTipsSeen": [1]})", false, ""},
      {"{} x", false, ""},
      {"\xEF\xBB\xBF{}", false, ""},
      {std::string(129, '[') + std::string(129, ']'), false, ""},
  };
  for (const auto& c : cases) {
    // The result holds either the settings or an error text; the error may be read only when there
    // is no value, hence the condition in the failure message below.
    auto s = settings_from_text(c.text);
    EXPECT_EQ(s.has_value(), c.accepted) << c.text << (s ? "" : " -> " + s.error());
    if (s && !c.check.empty()) {
      // Splits at the first equals sign: "fontSize=14.0" gives the key fontSize and the JSON text
      // 14.0.
      auto eq = c.check.find('=');
      Json got = settings_to_json(*s)[c.check.substr(0, eq)];
      // Comparing dumped text tells 14 from 14.0, which a comparison by value would treat as
      // equal. It also fixes the key order inside the recentFiles entries.
      EXPECT_EQ(got.dump(), Json::parse(c.check.substr(eq + 1)).dump()) << c.text;
    }
  }
  // Nesting up to 128 levels is within the limit (the value is then the wrong type).
  EXPECT_EQ(settings_from_text(std::string(128, '[') + std::string(128, ']')).error().find("recursion"), std::string::npos);
}

// One field of the wrong type discards the whole file: the valid "dark" is not kept and the theme
// answers as the default "light". The file itself must stay as it was, so the user's text is still
// there to repair.
TEST(SettingsFile, UnparsableFileWarnsAndFallsBack) {
  SettingsHost h;
  tovrin::test::write_bytes(h.file(), R"({"theme": "dark", "fontSize": "13"})");
  testing::internal::CaptureStderr();
  Reply r = h.host.call("get_settings");
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value["theme"], "light");
  EXPECT_TRUE(err.starts_with("[tovrin][warn] settings.json 解析失败，使用默认值: ")) << err;
  EXPECT_EQ(tovrin::test::read_bytes(h.file()), R"({"theme": "dark", "fontSize": "13"})");
}

// A FIFO (which would block the start), a link to an endless device and a file beyond 16 MiB
// in place of settings.json count as unparsable.
TEST(SettingsFile, SpecialAndHugeFilesCountAsUnparsable) {
  struct Case {
    const char* name;
    // Puts the special entry at the given path, whose folder must already exist. A fatal assertion
    // in here leaves only the lambda, not the test's loop.
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"/dev/zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"16 MiB + 1", [](const std::string& p) {
         // Growing a two-byte file fills the rest with zero bytes, which gives 16777217 bytes, one
         // past the limit, with no need to hold that much in memory.
         tovrin::test::write_bytes(p, "{}");
         std::filesystem::resize_file(p, 16 * 1024 * 1024 + 1);
       }},
  };
  for (const auto& c : cases) {
    SettingsHost h;
    // mkfifo and create_symlink do not create parent folders.
    std::filesystem::create_directories(h.dir / "config");
    c.plant(h.file());
    testing::internal::CaptureStderr();
    Reply r = h.host.call("get_settings");
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok) << c.name << " " << r.error.dump();
    EXPECT_EQ(r.value["theme"], "light") << c.name;
    EXPECT_TRUE(err.starts_with("[tovrin][warn] settings.json 解析失败，使用默认值: ")) << c.name << ": " << err;
  }
}

// Bytes that are not UTF-8 are treated differently from text that does not parse: the command
// fails with a code and a message instead of answering defaults with a warning.
TEST(SettingsFile, InvalidUtf8IsAnIoError) {
  SettingsHost h;
  tovrin::test::write_bytes(h.file(), "{\"theme\": \"\xff\"}");
  Reply r = h.host.call("get_settings");
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error["code"], "IO_ERROR");
  EXPECT_TRUE(r.error["message"].get<std::string>().ends_with("stream did not contain valid UTF-8"));
}

TEST(SettingsFile, WritingCorrectsChoicesAndRanges) {
  SettingsHost h;
  // Each value tests one rule. -0.2 is raised to 0.0, the integer 3000 is lowered to 2000 and
  // stored as a floating-point number, 99 becomes 40, and "desk" is an accepted choice that stays.
  // "Markdown" comes back as "markdown", which is also the default, so the result does not tell
  // lower-casing from falling back.
  Json in = {{"editorEngine", "Markdown"}, {"previewBarX", -0.2}, {"previewBarBottom", 3000},
             {"exportPadding", 99},        {"welcomeLayout", "desk"}, {"theme", "Dark"},
             {"lastWorkspace", "/w"},      {"recentFiles", {{{"path", "C:\\a.md"}, {"openedAtMs", 1}}}}};
  Reply r = h.host.call("set_settings", {{"settings", in}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, Json(nullptr));
  Json back = h.host.call("get_settings").value;
  EXPECT_EQ(back["editorEngine"], "markdown");
  EXPECT_EQ(back["previewBarX"].dump(), "0.0");
  EXPECT_EQ(back["previewBarBottom"].dump(), "2000.0");
  EXPECT_EQ(back["exportPadding"], 40);
  EXPECT_EQ(back["welcomeLayout"], "desk");
  EXPECT_EQ(back["theme"], "Dark");  // not a corrected field
  // The file must hold two backslashes, JSON's escape for the single one in the path sent above.
  EXPECT_NE(tovrin::test::read_bytes(h.file()).find(R"("path": "C:\\a.md")"), std::string::npos);
}

// Here the error is a plain string, not an object with code and message. Arguments are checked
// before anything is written, so neither call leaves a file.
TEST(SettingsFile, BadArgumentIsTheShellsText) {
  SettingsHost h;
  Reply r = h.host.call("set_settings", {{"settings", {{"fontSize", "13"}}}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, Json("invalid args `settings` for command `set_settings`: invalid type: string \"13\", expected f64"));
  Reply missing = h.host.call("set_settings", Json::object());
  EXPECT_EQ(missing.error, Json("invalid args `settings` for command `set_settings`: command set_settings missing required key settings"));
  EXPECT_FALSE(std::filesystem::exists(h.file()));
}

TEST(SettingsFile, StartUpReadsThemeAndFoldersToReauthorise) {
  SettingsHost h;
  EXPECT_EQ(load_startup_settings(*h.host.app)->theme, "light");  // no file: the defaults
  // Both entry forms are used, the object and the positional pair; the start-up loader keeps only
  // the paths, in file order.
  tovrin::test::write_bytes(h.file(), R"({"theme": "dark", "lastWorkspace": "/w",
    "recentFiles": [{"path": "/d/a.md", "openedAtMs": 1}, ["/e/b.md", 2]]})");
  auto s = load_startup_settings(*h.host.app);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->theme, "dark");
  EXPECT_EQ(s->last_workspace, "/w");
  EXPECT_EQ(s->recent_file_paths, (std::vector<std::string>{"/d/a.md", "/e/b.md"}));
  // No file and an unreadable file differ for the caller: the first yields the default settings,
  // the second yields none at all.
  tovrin::test::write_bytes(h.file(), "{\"theme\": \"\xff\"}");
  EXPECT_EQ(load_startup_settings(*h.host.app), std::nullopt);  // unreadable: no settings
}

namespace {

// The page's DEFAULT_SETTINGS (frontend/src/lib/appSettings.ts) as JSON, in its order: one
// `key: value,` line a field, the value a single-quoted string or a JSON literal.
Json page_default_settings() {
  const std::string text = tovrin::test::page_source("lib/appSettings.ts");
  const std::size_t start = text.find("DEFAULT_SETTINGS: Readonly<AppSettings> = Object.freeze({");
  const std::size_t end = text.find("\n})", start);
  // The null returned here fails the caller's is_object check, so a renamed or reshaped constant
  // is reported and not taken for an empty set of defaults.
  if (start == std::string::npos || end == std::string::npos) return nullptr;
  // The lookahead leaves the line break unconsumed because the next match has to begin with it;
  // consuming it would skip every second field.
  static const std::regex field(R"(\n  ([A-Za-z]+): (.*),(?=\n))");
  // The extra character keeps the line break before the closing brace, which the last field's
  // lookahead needs.
  const std::string block = text.substr(start, end - start + 1);
  Json page = Json::object();
  for (auto it = std::sregex_iterator(block.begin(), block.end(), field); it != std::sregex_iterator(); ++it) {
    const std::string value = (*it)[2].str();
    // A quoted value loses its first and last character and is otherwise taken as written, with no
    // escapes undone. Any other value must be valid JSON, or parse throws.
    page[(*it)[1].str()] = value.starts_with('\'') ? Json(value.substr(1, value.size() - 2)) : Json::parse(value);
  }
  return page;
}

}  // namespace

// The page starts from its own copy of the defaults until the host's answer comes: the two agree
// field by field and in order. The host leaves `themeMode` empty, which the page reads as the mode
// of `theme` (files written before the field existed).
TEST(SettingsDefaults, ThePagesDefaultsAreTheHostsInTheSameOrder) {
  Json host = settings_to_json(default_settings());
  const Json page = page_default_settings();
  ASSERT_TRUE(page.is_object() && !page.empty()) << "DEFAULT_SETTINGS not found in frontend/src/lib/appSettings.ts";
  // With the defaults, theme "light" turns the empty mode into "light", which is what the page has
  // to hold.
  if (host["themeMode"] == "") host["themeMode"] = host["theme"] == "dark" ? "dark" : "light";
  EXPECT_EQ(tovrin::test::keys(page), tovrin::test::keys(host));
  // Comparison is by value here, so 13 in the page's source matches the host's 13.0. A field the
  // page lacks shows up as "(missing)" under its own name.
  for (const auto& [key, value] : host.items())
    EXPECT_EQ(page.value(key, Json("(missing)")), value) << "default of " << key;
}
